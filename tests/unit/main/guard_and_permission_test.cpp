#include "main/page_guard_rule.h"
#include "main/permission_policy_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelun {
namespace {

TEST(PageGuardRuleTest, OnlyWindowMainOnHttpsOfThePanelHost) {
    struct Case {
        const char* name;
        const char* label;
        std::optional<std::string_view> address;
        bool expected;
    };
    const Case cases[] = {
        {"panel", "main", "https://web.pelun.io/app/email?standalone=1", true},
        {"any_port_path_query", "main", "https://web.pelun.io:4443/other/path?q#f", true},
        {"capitals_in_address", "main", "HTTPS://Web.Pelun.IO/", true},
        {"other_label", "pelun-battle-1", "https://web.pelun.io/app/email", false},
        {"label_case", "Main", "https://web.pelun.io/app/email", false},
        {"label_with_blank", "main ", "https://web.pelun.io/app/email", false},
        {"plain_http", "main", "http://web.pelun.io/app/email", false},
        {"local_page", "main", "app://localhost/index.html", false},
        {"second_host", "main", "https://pelun.app/app/email", false},
        {"sub_domain", "main", "https://a.web.pelun.io/", false},
        {"blank_page", "main", "about:blank", false},
        {"unparsable", "main", "https://", false},
        {"address_unreadable", "main", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_own_page_address(c.label, c.address), c.expected) << c.name;
    }
}

TEST(PermissionRuleTest, LocationAndMediaOnlyOnTheAllowedHost) {
    const std::optional<std::string> start_host = url_host("https://web.pelun.io/app/email");
    ASSERT_EQ(start_host, "web.pelun.io");
    struct Case {
        const char* name;
        std::optional<std::string> allowed;
        std::optional<std::string_view> page;
        bool location_or_media;
        bool expected;
    };
    const Case cases[] = {
        {"start_host", start_host, "https://web.pelun.io/app/email", true, true},
        {"other_port", start_host, "https://web.pelun.io:8443/x", true, true},
        {"scheme_not_compared", start_host, "http://web.pelun.io/", true, true},
        {"host_case_folded_by_parser", start_host, "https://WEB.pelun.io/", true, true},
        {"other_host", start_host, "https://foreign.test/", true, false},
        {"sub_domain", start_host, "https://sub.web.pelun.io/", true, false},
        {"other_kind_of_request", start_host, "https://web.pelun.io/", false, false},
        {"page_without_host", start_host, "about:blank", true, false},
        {"no_page_address", start_host, std::nullopt, true, false},
        {"no_allowed_host", std::nullopt, "https://web.pelun.io/", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(permission_granted(c.allowed, c.page, c.location_or_media), c.expected) << c.name;
    }
}

TEST(PermissionRuleTest, HandlerOnlyForAddressesBeginningWithHttp) {
    EXPECT_TRUE(begins_with_http("https://web.pelun.io/"));
    EXPECT_TRUE(begins_with_http("http"));
    EXPECT_TRUE(begins_with_http("httpx:nothing"));
    EXPECT_FALSE(begins_with_http("HTTPS://web.pelun.io/"));
    EXPECT_FALSE(begins_with_http("htt"));
    EXPECT_FALSE(begins_with_http("app://localhost/index.html"));
    EXPECT_EQ(url_host("http"), std::nullopt);
    EXPECT_EQ(url_host("https://web.pelun.io:8443/"), "web.pelun.io");
}

}  // namespace
}  // namespace pelun
