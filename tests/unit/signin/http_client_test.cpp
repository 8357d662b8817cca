#include <gtest/gtest.h>

#include "shared_signin/server.h"

namespace {

using namespace pelun::signin;

TEST(ReadJsonReply, StatusAndBodyDecideTheKind) {
    struct Case {
        const char* name;
        long status;
        const char* body;
        bool body_read;
        std::optional<NetFailure> failure;
    };
    const Case cases[] = {
        {"ok_object", 200, "{\"a\":1}", true, std::nullopt},
        {"ok_array", 200, "[1]", true, std::nullopt},  // the exchanges refuse it later
        {"no_content_json", 204, "null", true, std::nullopt},
        {"unauthorized", 401, "{\"ticket\":\"x\"}", false, NetFailure::refused},
        {"forbidden", 403, "", false, NetFailure::refused},
        {"bad_request", 400, "", false, NetFailure::unavailable},
        {"not_found", 404, "", false, NetFailure::unavailable},
        {"too_many", 429, "", false, NetFailure::unavailable},
        {"server_error", 500, "", false, NetFailure::unavailable},
        {"redirect", 302, "", false, NetFailure::unavailable},
        {"not_json", 200, "<html>", true, NetFailure::bad_reply},
        {"empty_body", 200, "", true, NetFailure::bad_reply},
        {"body_cut_off", 200, "", false, NetFailure::bad_reply},
        {"trailing_text", 200, "{} x", true, NetFailure::bad_reply},
        {"byte_order_mark", 200, "\xEF\xBB\xBF{\"a\":1}", true, NetFailure::bad_reply},
        {"white_space_around", 200, " \t\r\n{\"a\":1}\n", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = read_json_reply(HttpReply{c.status, c.body, c.body_read});
        if (c.failure) {
            ASSERT_FALSE(value) << c.name;
            EXPECT_EQ(value.error(), *c.failure) << c.name;
        } else {
            EXPECT_TRUE(value) << c.name;
        }
    }
}

TEST(NetFailureWords, CommandWords) {
    EXPECT_EQ(command_word(NetFailure::refused), "refused");
    EXPECT_EQ(command_word(NetFailure::unavailable), "unavailable");
    EXPECT_EQ(command_word(NetFailure::bad_reply), "bad-reply");
}

TEST(SigninHttpClient, Settings) {
    const HttpClient client = signin_http_client();
    EXPECT_EQ(client.origin(), "https://web.pelun.io");
    EXPECT_EQ(client.limits().connect, std::chrono::seconds(4));
    EXPECT_EQ(client.limits().head, std::chrono::seconds(8));
    EXPECT_EQ(client.limits().body, std::chrono::seconds(8));
    EXPECT_STREQ(kSigninUserAgent, "PelunDesktop-Signin/0.1.0");
}

}  // namespace
