#include <gtest/gtest.h>

#include <pelun/platform.h>

#include "shared_signin/handoff_url.h"

namespace {

using namespace pelun::signin;

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(percent_encode("a b/c~"), "a%20b%2Fc~");
    EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percent_encode("\xc3\xa9"), "%C3%A9");  // each byte of a two-byte letter
    EXPECT_EQ(percent_encode("+=&?#%"), "%2B%3D%26%3F%23%25");
    EXPECT_EQ(percent_encode(std::string("a\0b", 3)), "a%00b");
    EXPECT_EQ(percent_encode(""), "");
    EXPECT_EQ(percent_encode(std::string_view()), "");
    const std::string longer = "before/after";
    EXPECT_EQ(percent_encode(std::string_view(longer).substr(6, 0)), "")
        << "an empty slice encodes nothing of the text around it";
}

struct NextCase {
    const char* name;
    const char* address;
    const char* next;
};

void PrintTo(const NextCase& c, std::ostream* out) { *out << c.name; }

class SafeNextPath : public testing::TestWithParam<NextCase> {};

TEST_P(SafeNextPath, KeepsPathQueryAndFragment) {
    EXPECT_EQ(safe_next_path(GetParam().address), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeNextPath,
    testing::Values(
        NextCase{"panel", "https://web.pelun.io/app/email?standalone=1", "/app/email?standalone=1"},
        NextCase{"origin_alone", "https://web.pelun.io", "/"},
        NextCase{"origin_then_query", "https://web.pelun.io?x=1", "/?x=1"},
        NextCase{"origin_then_fragment", "https://web.pelun.io#top", "/#top"},
        NextCase{"scheme_relative", "//other.example/p", "/other.example/p"},
        NextCase{"many_slashes", "https://h////p", "/p"},
        NextCase{"relative", "relative/p", "/p"},
        NextCase{"empty", "", "/"},
        NextCase{"blanks", "  \t ", "/"},
        NextCase{"white_space_around", " \n https://h/a?b#c \u3000", "/a?b#c"},
        NextCase{"user_port_fragment", "https://me:pw@web.pelun.io:8443/p/q?x=1#frag",
                 "/p/q?x=1#frag"},
        NextCase{"only_first_scheme_separator", "https://h/a?u=https://x/y", "/a?u=https://x/y"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SsoSessionUrl, TicketAndNextAreEncoded) {
    EXPECT_EQ(sso_session_url("t k+1", "/app/email?standalone=1&sv=1.0.0.15"),
              std::string(pelun::platform::kServerOrigin) +
                  "/api/sso/session?ticket=t%20k%2B1&next=%2Fapp%2Femail%3Fstandalone%3D1%26sv%3D1.0.0.15");
}

TEST(SsoSessionUrl, PanelAddressContinuesToThePanel) {
    const std::string url = sso_session_url("ticket-0123456789", safe_next_path(pelun::platform::kPanelAddress));
    EXPECT_TRUE(url.ends_with("&next=%2Fapp%2Femail%3Fstandalone%3D1%26sv%3D1.0.0.15")) << url;
}

}  // namespace
