// The four exchanges with the platform server and the checks on their replies.
#include "shared_signin/server.h"

#include <glib.h>

namespace pelun::signin {

namespace {

using nlohmann::json;

// A "ticket" text of 16 bytes passes mint_sso_ticket; one of 15 is reported as a bad reply.
constexpr std::size_t kTicketMin = 16;

// A compact JSON body. Its texts come from the page or the vault; one that is not UTF-8 makes
// the request impossible to build.
std::optional<std::string> body_text(const json& body) {
    // dump() with its default handler throws on a string that is not UTF-8, so the check has to
    // come before it. Only values at the top level are looked at, which is enough for the flat
    // bodies built below; a nested object would need a walk of its own.
    for (const auto& [name, value] : body.items()) {
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
                return std::nullopt;
        }
    }
    return body.dump();
}

// Common path of the exchanges that need a reply. A body that cannot be built and a request that
// got no reply both become `unavailable`, and the client's own error text is dropped; from there
// the status and the body decide.
std::expected<json, NetFailure> exchange(HttpClient& client, std::string_view path,
                                         const json& body,
                                         std::optional<std::string_view> bearer = std::nullopt) {
    const auto text = body_text(body);
    if (!text) return std::unexpected(NetFailure::unavailable);
    const auto reply = client.post_json(path, *text, bearer, HttpClient::Body::read);
    if (!reply) return std::unexpected(NetFailure::unavailable);
    return read_json_reply(*reply);
}

// The pointer leads into `object`, so it is good only while that value lives. A member holding
// JSON null still gives a non-null pointer; only an absent one gives nullptr.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A missing member and one of another type look the same to the caller, so one null check covers
// both.
const std::string* string_member(const json& object, const char* name) {
    const json* value = member(object, name);
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::string_view command_word(NetFailure failure) {
    switch (failure) {
        case NetFailure::refused: return "refused";
        case NetFailure::unavailable: return "unavailable";
        case NetFailure::bad_reply: return "bad-reply";
    }
    // Reached only by a value that matches none of the cases above.
    return "unavailable";
}

std::expected<json, NetFailure> read_json_reply(const HttpReply& reply) {
    // The status is judged before the body because the client cuts the transfer after the head for
    // a status outside 200 to 299, which leaves `body_read` false. Testing the body first would
    // turn a 401 or a 500 into `bad_reply`.
    if (reply.status == 401 || reply.status == 403) return std::unexpected(NetFailure::refused);
    if (reply.status < 200 || reply.status > 299) return std::unexpected(NetFailure::unavailable);
    if (!reply.body_read) return std::unexpected(NetFailure::bad_reply);
    // A reply is JSON text and nothing else: the JSON reader would skip a leading UTF-8 byte order
    // mark, so it is refused here.
    if (reply.body.starts_with("\xEF\xBB\xBF")) return std::unexpected(NetFailure::bad_reply);
    // With exceptions switched off, malformed text comes back as a discarded value instead of a
    // throw. An empty body, as with a 204, ends up there too.
    json value = json::parse(reply.body, nullptr, false);
    if (value.is_discarded()) return std::unexpected(NetFailure::bad_reply);
    return value;
}

// The access token travels as the bearer header, not in the body. One with a control character is
// turned down by the client before anything is sent, and shows up here as `unavailable`.
std::expected<std::string, NetFailure> mint_sso_ticket(HttpClient& client,
                                                       std::string_view access_token) {
    auto reply = exchange(client, "/api/sso/ticket", json{{"panel", "tolmi-desktop"}},
                          access_token);
    if (!reply) return std::unexpected(reply.error());
    const std::string* ticket = string_member(*reply, "ticket");
    if (ticket == nullptr || ticket->size() < kTicketMin)
        return std::unexpected(NetFailure::bad_reply);
    // The text is copied out, since `ticket` points into `reply`, which ends with this function.
    return *ticket;
}

// No bearer is sent: the ticket in the body is the only credential. The id sits one level down, as
// in {"user":{"id":"u1"},"token":"...","refreshToken":"..."}, and must not be empty; the two
// tokens need only be strings at this point.
std::expected<ClientSession, NetFailure> fetch_client_session(HttpClient& client,
                                                              std::string_view ticket) {
    auto reply = exchange(client, "/api/sso/client-session", json{{"ticket", ticket}});
    if (!reply) return std::unexpected(reply.error());
    const json* user = member(*reply, "user");
    const std::string* id = user != nullptr ? string_member(*user, "id") : nullptr;
    const std::string* token = string_member(*reply, "token");
    const std::string* refresh = string_member(*reply, "refreshToken");
    if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr)
        return std::unexpected(NetFailure::bad_reply);
    return ClientSession{*id, *token, *refresh};
}

// Both tokens must be in the reply. One that brings a new "token" but no "refreshToken" is a bad
// reply, so a caller never gets half a pair.
std::expected<TokenPair, NetFailure> refresh_access_token(HttpClient& client,
                                                          std::string_view refresh_token) {
    auto reply = exchange(client, "/api/auth/refresh", json{{"refreshToken", refresh_token}});
    if (!reply) return std::unexpected(reply.error());
    const std::string* token = string_member(*reply, "token");
    const std::string* refresh = string_member(*reply, "refreshToken");
    if (token == nullptr || refresh == nullptr) return std::unexpected(NetFailure::bad_reply);
    return TokenPair{*token, *refresh};
}

// Best effort: the result is dropped, so the caller cannot learn whether the server took the
// request. Body::skip lets the client stop as soon as the reply's head is in.
void revoke_refresh_token(HttpClient& client, std::string_view refresh_token) {
    // nlohmann::json keeps object members in byte order: "everywhere", then "refreshToken".
    const auto text = body_text(json{{"refreshToken", refresh_token}, {"everywhere", true}});
    if (!text) return;
    (void)client.post_json("/api/auth/logout", *text, std::nullopt, HttpClient::Body::skip);
}

}  // namespace pelun::signin
