#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelun::signin {

// How an exchange with the platform server failed.
enum class NetFailure {
    refused,      // 401 or 403
    unavailable,  // not built or sent, no reply head in time, or another status outside 2xx
    bad_reply,    // 2xx whose body is not read in time, is not JSON, or lacks a member
};

// The word the sign-in commands give the page for a failure: "refused", "unavailable",
// "bad-reply".
std::string_view command_word(NetFailure failure);

// A reply as far as it was read. `body_read` is true only when the whole body arrived within
// its deadline; a reply whose body is not wanted (or not 2xx) is cut off after its head.
struct HttpReply {
    long status = 0;
    std::string body;
    bool body_read = false;
};

// The blocking HTTPS client of the sign-in exchanges. One per operation; never shared between
// threads at the same time.
class HttpClient {
public:
    struct Limits {
        std::chrono::milliseconds connect;  // part of `head`
        std::chrono::milliseconds head;     // from the start of the request to the reply's head
        std::chrono::milliseconds body;     // from the head to the end of the body
    };
    enum class Body { read, skip };

    HttpClient(std::string origin, std::string user_agent, Limits limits);
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    const std::string& origin() const;
    const Limits& limits() const;

    // POSTs a JSON text to origin + path. The error is a short reason for the caller's own
    // use (the request could not be built or sent, or no reply head came in time); it never
    // holds the body or the token.
    std::expected<HttpReply, std::string> post_json(std::string_view path, std::string_view json,
                                                    std::optional<std::string_view> bearer,
                                                    Body body);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

inline constexpr char kSigninUserAgent[] = "PelunDesktop-Signin/0.1.0";
inline constexpr HttpClient::Limits kSigninLimits{std::chrono::seconds(4),
                                                  std::chrono::seconds(8),
                                                  std::chrono::seconds(8)};

// A fresh client for the platform server's origin.
HttpClient signin_http_client();

// The same client for another origin; the tests point it at closed ports and the like.
HttpClient signin_http_client_for(std::string origin);

struct ClientSession {
    std::string user_id;
    std::string token;
    std::string refresh_token;
};

struct TokenPair {
    std::string access_token;
    std::string refresh_token;
};

// A 2xx reply's body as JSON; refused for 401/403, unavailable for other statuses.
std::expected<nlohmann::json, NetFailure> read_json_reply(const HttpReply& reply);

std::expected<std::string, NetFailure> mint_sso_ticket(HttpClient& client,
                                                       std::string_view access_token);
std::expected<ClientSession, NetFailure> fetch_client_session(HttpClient& client,
                                                              std::string_view ticket);
std::expected<TokenPair, NetFailure> refresh_access_token(HttpClient& client,
                                                          std::string_view refresh_token);
// Best effort: every outcome is ignored and the reply's body is never read.
void revoke_refresh_token(HttpClient& client, std::string_view refresh_token);

}  // namespace pelun::signin
