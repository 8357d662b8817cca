// The sign-in exchanges against the fake platform server over real TLS, with its faults.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shared_signin/server.h"

namespace {

using namespace pelun::signin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Only the exact value "1" counts; an unset variable or a text such as "true" gives false, and the
// fixture then skips its tests.
bool in_test_env() {
    const char* flag = std::getenv("PELUN_TEST_ENV");
    return flag != nullptr && std::string(flag) == "1";
}

// Plain requests to the fake server's control routes.
struct Control {
    // Sends one blocking request on a handle of its own and gives the reply body, whatever the
    // HTTP status. A transport failure is recorded without ending the test, so the caller still
    // gets the text that had arrived, possibly none.
    static std::string call(const std::string& method, const std::string& path,
                            const std::string& body = "") {
        CURL* easy = curl_easy_init();
        std::string out;
        const std::string url = "https://web.pelun.io" + path;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        // CURLOPT_CUSTOMREQUEST changes only the method word; the post fields are what make
        // libcurl send a body, an empty one for reset(). libcurl keeps its own copy and measures
        // it as a C string.
        if (method == "POST") curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs.
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                         +[](char* data, size_t size, size_t n, void* user) {
                             static_cast<std::string*>(user)->append(data, size * n);
                             // Returning any other count than the one offered would make libcurl
                             // abort the transfer.
                             return size * n;
                         });
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out);
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (result != CURLE_OK) ADD_FAILURE() << "control request failed: " << path;
        return out;
    }
    static void reset() { call("POST", "/__test/reset"); }
    // Taken by value so that a missing count can be filled in without touching the caller's
    // object. With the count at 1, a test that makes two exchanges has to arm a fault before each
    // of them.
    static void fault(json fault) {
        if (!fault.contains("times")) fault["times"] = 1;
        call("POST", "/__test/faults", fault.dump());
    }
    // Filters the server's request log by path. Tests compare the number of entries as well as
    // their contents, so they depend on the reset in SetUp() to drop what earlier tests sent.
    static json requests(const std::string& path) {
        json all = json::parse(call("GET", "/__test/requests"), nullptr, false);
        json matching = json::array();
        for (auto& r : all)
            if (r["path"] == path) matching.push_back(r);
        return matching;
    }
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// GoogleTest builds a new fixture for each test, so no client is shared between tests, and the
// reset keeps a fault left unused by one test from reaching the next. A skip in SetUp() keeps the
// test body from running.
class Exchanges : public testing::Test {
protected:
    void SetUp() override {
        if (!in_test_env()) GTEST_SKIP() << "needs scripts/test-env (fake platform server)";
        Control::reset();
    }
    // Constructed before SetUp() runs, hence also for tests that are then skipped.
    HttpClient client_ = signin_http_client();
};

struct FaultCase {
    const char* name;
    // A nullptr in the case table becomes JSON null here, which the test checks with is_null()
    // before arming anything.
    json fault;  // empty: the server's normal reply
    // Without a value, the exchange has to succeed and give two non-empty tokens.
    std::optional<NetFailure> failure;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its messages;
// without it the parameter would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Exchanges already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefreshFaults : public Exchanges, public testing::WithParamInterface<FaultCase> {};

TEST_P(RefreshFaults, GiveThePartsFailureKind) {
    const auto& c = GetParam();
    if (!c.fault.is_null()) {
        // The parameter is const and shared, so the path goes into a copy.
        json fault = c.fault;
        fault["path"] = "/api/auth/refresh";
        Control::fault(fault);
    }
    const auto start = Clock::now();
    const auto pair = refresh_access_token(client_, "stored-refresh-token");
    const double took = seconds_since(start);
    if (c.failure) {
        ASSERT_FALSE(pair) << "expected a failure";
        EXPECT_EQ(pair.error(), *c.failure);
    } else {
        ASSERT_TRUE(pair);
        EXPECT_FALSE(pair->access_token.empty());
        EXPECT_FALSE(pair->refresh_token.empty());
    }
    // The client's time-outs are four and eight seconds, so a bound of one second shows that the
    // outcome came from the reply or the reset itself and not from waiting.
    EXPECT_LT(took, 1.0) << "no fault here should make the exchange wait";
}

// nlohmann's json reads a braced list as an object when every element is a pair starting with a
// string, which is how both this value and the bodies passed in become objects.
json status(int code, json body = json::object()) {
    return {{"action", "status"}, {"status", code}, {"body", body}};
}
// The body stays a JSON string instead of a nested object, so a case can hold text that is not
// valid JSON, such as the HTML page.
json raw(std::string body, int code = 200) {
    return {{"action", "raw_body"}, {"status", code}, {"body", body}};
}

// The next reply on `path` is a 200 with exactly `body`.
void reply_once(const char* path, const std::string& body) {
    json fault = raw(body);
    fault["path"] = path;
    Control::fault(fault);
}

// A reply body and whether the exchange takes it.
struct BodyCase {
    const char* name;
    std::string body;
    bool ok;
};

// The status is judged before the body: 401 and 302 come with a well-formed token pair and still
// fail. 401 and 403 mean refused, the other non-200 statuses and a reset mean unavailable, and a
// 200 whose body lacks two string tokens is a bad reply. Unknown extra members are accepted. The
// lambda makes the case name part of the test name, so names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshFaults,
    testing::Values(
        FaultCase{"good_reply", nullptr, std::nullopt},
        FaultCase{"good_members_and_extra", raw("{\"token\":\"a\",\"refreshToken\":\"b\",\"x\":[1]}"), std::nullopt},
        FaultCase{"status_401", status(401, {{"token", "a"}, {"refreshToken", "b"}}), NetFailure::refused},
        FaultCase{"status_403", status(403), NetFailure::refused},
        FaultCase{"status_400", status(400), NetFailure::unavailable},
        FaultCase{"status_404", status(404), NetFailure::unavailable},
        FaultCase{"status_429", status(429), NetFailure::unavailable},
        FaultCase{"status_500", status(500), NetFailure::unavailable},
        FaultCase{"status_302", raw("{\"token\":\"a\",\"refreshToken\":\"b\"}", 302), NetFailure::unavailable},
        FaultCase{"not_json", raw("<html>sign in</html>"), NetFailure::bad_reply},
        FaultCase{"json_array", raw("[\"a\",\"b\"]"), NetFailure::bad_reply},
        FaultCase{"missing_refresh_token", raw("{\"token\":\"a\"}"), NetFailure::bad_reply},
        FaultCase{"token_not_a_string", raw("{\"token\":5,\"refreshToken\":\"b\"}"), NetFailure::bad_reply},
        FaultCase{"connection_reset", json{{"action", "reset"}}, NetFailure::unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exchanges, RefusedConnectionIsUnavailable) {
    // The test relies on nothing listening on this port: the connect is then refused at once,
    // unlike the dropped attempts of BlackHole, which last until the time-out.
    HttpClient closed = signin_http_client_for("https://web.pelun.io:9");
    const auto start = Clock::now();
    const auto pair = refresh_access_token(closed, "stored-refresh-token");
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error(), NetFailure::unavailable);
    EXPECT_LT(seconds_since(start), 1.0);
}

// A listener that never accepts, with its queue filled: the kernel drops further connection
// attempts, so a client's connect hangs until its own time-out.
class BlackHole {
public:
    BlackHole() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port lets the kernel choose a free one at bind; getsockname then reads it
        // back for port().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Linux lets one connection complete even with a backlog of 0, so four attempts are more
        // than enough to fill the queue. The pause after the loop gives the handshakes time to
        // take place before a client uses the port.
        for (int& filler : fillers_) {
            // Non-blocking, because a blocking connect would hang this constructor as soon as the
            // queue is full.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        ::usleep(200'000);
    }
    ~BlackHole() {
        for (int filler : fillers_) ::close(filler);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    int fillers_[4] = {};
};

TEST_F(Exchanges, ConnectionThatNeverCompletesIsUnavailableAfterFourSeconds) {
    // Has to live until the exchange is over: its destructor closes the listener, after which a
    // connect would be refused at once.
    BlackHole hole;
    HttpClient client = signin_http_client_for("https://web.pelun.io:" + std::to_string(hole.port()));
    const auto start = Clock::now();
    const auto pair = refresh_access_token(client, "stored-refresh-token");
    const double took = seconds_since(start);
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error(), NetFailure::unavailable);
    // The lower bound sits just under four seconds to allow for timer rounding; it also shows that
    // the connect has a shorter limit than the eight seconds given to the reply head.
    EXPECT_GE(took, 3.95);
    EXPECT_LT(took, 4.5);
}

TEST_F(Exchanges, LateReplyHeadIsUnavailableAfterEightSeconds) {
    // Nine seconds outlast the eight-second limit on the head, so the client gives up first. With
    // no head received the failure is unavailable, while a body that stalls after its head is a
    // bad reply.
    Control::fault({{"path", "/api/auth/refresh"}, {"action", "head_delay"}, {"seconds", 9}});
    const auto start = Clock::now();
    const auto pair = refresh_access_token(client_, "stored-refresh-token");
    const double took = seconds_since(start);
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error(), NetFailure::unavailable);
    EXPECT_GE(took, 7.95);
    EXPECT_LT(took, 8.5);
}

// A body that stalls after its head; the head comes at once or late (but within its own limit).
struct StallCase {
    const char* name;
    int head_seconds;
    // The head's delay plus eight seconds: 0 + 8 = 8 and 5 + 8 = 13.
    double bad_reply_after;  // seconds from the request's start
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class StalledBody : public Exchanges, public testing::WithParamInterface<StallCase> {};

TEST_P(StalledBody, IsABadReplyEightSecondsAfterTheHead) {
    const auto& c = GetParam();
    // The 12-second stall is longer than the eight seconds allowed for the body, so the client's
    // limit ends the exchange. The late-head case tells the two ways of counting apart: a limit
    // running from the request's start would end it at 8 seconds, below the lower bound of 12.95.
    Control::fault({{"path", "/api/sso/ticket"}, {"action", "stall_body"},
                    {"head_seconds", c.head_seconds}, {"seconds", 12}});
    const auto start = Clock::now();
    const auto ticket = mint_sso_ticket(client_, "access-token");
    const double took = seconds_since(start);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetFailure::bad_reply);
    EXPECT_GE(took, c.bad_reply_after - 0.05);
    EXPECT_LT(took, c.bad_reply_after + 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StalledBody,
    testing::Values(StallCase{"head_at_once", 0, 8.0},
                    StallCase{"head_after_five_seconds", 5, 13.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exchanges, TicketRequestCarriesTheBearerAndTheBody) {
    const auto ticket = mint_sso_ticket(client_, "access-token-1");
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(ticket->starts_with("ticket-")) << *ticket;
    const json seen = Control::requests("/api/sso/ticket");
    // One entry means that the exchange was sent once, without a retry. The check must also come
    // before the indexing below, which needs an element to exist.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["method"], "POST");
    // Compared as text, so member order and spacing count too.
    EXPECT_EQ(seen[0]["body"], "{\"panel\":\"tolmi-desktop\"}");
    EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer access-token-1");
    EXPECT_EQ(seen[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(seen[0]["headers"]["user-agent"], "PelunDesktop-Signin/0.1.0");
}

// Sixteen bytes is the shortest ticket accepted. The number has 19 digits and the misnamed member
// 20 characters, so those two fail for their type and name and not for their length.
TEST_F(Exchanges, TicketLengthAndKind) {
    const BodyCase cases[] = {
        {"fifteen_bytes", "{\"ticket\":\"" + std::string(15, 't') + "\"}", false},
        {"sixteen_bytes", "{\"ticket\":\"" + std::string(16, 't') + "\"}", true},
        {"number", "{\"ticket\":1234567890123456789}", false},
        {"missing", "{\"tickets\":\"" + std::string(20, 't') + "\"}", false},
    };
    for (const auto& c : cases) {
        reply_once("/api/sso/ticket", c.body);
        const auto ticket = mint_sso_ticket(client_, "access-token");
        EXPECT_EQ(ticket.has_value(), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(*ticket, std::string(16, 't')) << c.name;
        else EXPECT_EQ(ticket.error(), NetFailure::bad_reply) << c.name;
    }
}

// A line feed, carriage return, DEL or other control character cannot stand in a header value; a
// line break would even end the Authorization line early. The empty request log shows that the
// token is rejected before anything is sent.
TEST_F(Exchanges, AccessTokenThatIsNoHeaderValueSendsNothing) {
    for (const char* token : {"access\ntoken", "access\rtoken", "access\x7f", "a\x01"}) {
        const auto ticket = mint_sso_ticket(client_, token);
        ASSERT_FALSE(ticket);
        EXPECT_EQ(ticket.error(), NetFailure::unavailable);
    }
    EXPECT_EQ(Control::requests("/api/sso/ticket").size(), 0u);
}

// The user id must be a non-empty string and the refresh token must be present, but an empty
// access token is let through. The array case wraps an otherwise good object, so only the outer
// type is wrong.
TEST_F(Exchanges, ClientSessionReplyChecks) {
    const BodyCase cases[] = {
        {"good", R"({"user":{"id":"u-1","name":"x"},"token":"t","refreshToken":"r"})", true},
        {"empty_token_accepted", R"({"user":{"id":"u-1"},"token":"","refreshToken":"r"})", true},
        {"id_number", R"({"user":{"id":7},"token":"t","refreshToken":"r"})", false},
        {"id_empty", R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
        {"user_not_object", R"({"user":"u-1","token":"t","refreshToken":"r"})", false},
        {"no_refresh_token", R"({"user":{"id":"u-1"},"token":"t"})", false},
        {"array", R"([{"user":{"id":"u-1"},"token":"t","refreshToken":"r"}])", false},
    };
    for (const auto& c : cases) {
        reply_once("/api/sso/client-session", c.body);
        const auto session = fetch_client_session(client_, "ticket-abc");
        EXPECT_EQ(session.has_value(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(session->user_id, "u-1") << c.name;
            EXPECT_EQ(session->refresh_token, "r") << c.name;
        } else {
            EXPECT_EQ(session.error(), NetFailure::bad_reply) << c.name;
        }
    }
}

// Runs three exchanges against the server's normal replies, then compares what was logged for each
// path. None of them may carry an Authorization header; among the exchanges tested here, that
// belongs to the ticket request alone.
TEST_F(Exchanges, RequestBodiesAndHeaders) {
    ASSERT_TRUE(refresh_access_token(client_, "refresh-token-a"));
    const auto session = fetch_client_session(client_, "ticket-0123456789abcdef");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, "user-42");
    revoke_refresh_token(client_, "refresh-token-b");

    const struct {
        const char* path;
        const char* body;
    } expected[] = {
        {"/api/auth/refresh", R"({"refreshToken":"refresh-token-a"})"},
        {"/api/sso/client-session", R"({"ticket":"ticket-0123456789abcdef"})"},
        {"/api/auth/logout", R"({"everywhere":true,"refreshToken":"refresh-token-b"})"},
    };
    for (const auto& e : expected) {
        const json seen = Control::requests(e.path);
        ASSERT_EQ(seen.size(), 1u) << e.path;
        EXPECT_EQ(seen[0]["method"], "POST") << e.path;
        EXPECT_EQ(seen[0]["body"], e.body) << e.path;
        EXPECT_EQ(seen[0]["headers"]["content-type"], "application/json") << e.path;
        EXPECT_EQ(seen[0]["headers"]["user-agent"], "PelunDesktop-Signin/0.1.0") << e.path;
        EXPECT_FALSE(seen[0]["headers"].contains("authorization")) << e.path;
    }
}

// The first call gets its head at once and a stalled body, and must return without reading on. The
// second gets no head for nine seconds and must give up at eight. Each fault serves one call, so
// the second is armed only after the first call has returned.
TEST_F(Exchanges, LogoutNeverWaitsForTheBody) {
    Control::fault({{"path", "/api/auth/logout"}, {"action", "stall_body"}, {"seconds", 12}});
    auto start = Clock::now();
    revoke_refresh_token(client_, "refresh-token-b");
    EXPECT_LT(seconds_since(start), 1.0);

    Control::fault({{"path", "/api/auth/logout"}, {"action", "head_delay"}, {"seconds", 9}});
    start = Clock::now();
    revoke_refresh_token(client_, "refresh-token-b");
    const double took = seconds_since(start);
    EXPECT_GE(took, 7.95);
    EXPECT_LT(took, 8.5);
}

}  // namespace
