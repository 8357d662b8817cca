// Label globs and remote address patterns on their own, and the build defects of both.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <string>
#include <vector>

#include <fw/access_table.h>
#include <whatwg/url.h>

namespace {

struct GlobCase {
    const char* name;
    std::string glob;
    std::string label;
    bool matches;
};

class GlobMatching : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatching, AgreesWithTheTableAndWithFnmatch) {
    const GlobCase& c = GetParam();
    const auto glob = fw::LabelGlob::parse(c.glob);
    ASSERT_TRUE(glob.has_value());
    EXPECT_EQ(glob->matches(c.label), c.matches);
    // The direct comparisons of the plain forms must give fnmatch's answer.
    if (c.label.find('\0') == std::string::npos) {
        EXPECT_EQ(::fnmatch(c.glob.c_str(), c.label.c_str(), 0) == 0, c.matches);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, GlobMatching,
    testing::Values(
        GlobCase{"exact_same", "main", "main", true},
        GlobCase{"exact_other_case", "main", "Main", false},
        GlobCase{"exact_longer", "main", "main2", false},
        GlobCase{"exact_shorter", "main", "mai", false},
        GlobCase{"exact_trailing_blank", "main", "main ", false},
        GlobCase{"exact_empty_label", "main", "", false},
        GlobCase{"prefix_alone", "pelun-battle-*", "pelun-battle-", true},
        GlobCase{"prefix_with_text", "pelun-battle-*", "pelun-battle-42", true},
        GlobCase{"prefix_crosses_slash", "private-*", "private-a/b", true},
        GlobCase{"prefix_leading_dot", "private-*", "private-.x", true},
        GlobCase{"prefix_missing_dash", "private-*", "private", false},
        GlobCase{"prefix_other_case", "private-*", "Private-x", false},
        GlobCase{"prefix_not_at_start", "private-*", "x-private-y", false},
        GlobCase{"star_alone", "*", "", true},
        GlobCase{"question_one", "win-?", "win-1", true},
        GlobCase{"question_none", "win-?", "win-", false},
        GlobCase{"question_two", "win-?", "win-12", false},
        GlobCase{"set_member", "tab-[abc]", "tab-b", true},
        GlobCase{"set_other", "tab-[abc]", "tab-d", false},
        GlobCase{"range_member", "tab-[0-9]", "tab-7", true},
        GlobCase{"negated_set", "tab-[!0-9]", "tab-x", true},
        GlobCase{"negated_set_member", "tab-[!0-9]", "tab-3", false},
        GlobCase{"class", "tab-[[:digit:]]", "tab-3", true},
        GlobCase{"inner_star", "a*z", "a/b/z", true},
        GlobCase{"escaped_star", "a\\*", "a*", true},
        GlobCase{"escaped_star_literal", "a\\*", "ab", false},
        GlobCase{"nul_in_label_exact", "main", std::string("main\0x", 6), false},
        GlobCase{"nul_in_label_general", "ma?n", std::string("main\0x", 6), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelGlob, MalformedGlobsDoNotParse) {
    const std::vector<std::string> malformed = {"", "[abc", "tab-[!", "a\\", std::string("ma\0in", 5), "x[[:digit:]"};
    for (const std::string& text : malformed) EXPECT_FALSE(fw::LabelGlob::parse(text).has_value()) << text;
    EXPECT_TRUE(fw::LabelGlob::parse("[]]").has_value());
}

TEST(LabelGlobDeathTest, AMalformedBuiltInGlobEndsTheProcess) {
    EXPECT_DEATH(fw::require_glob("main-[x"), "access table: malformed label glob \"main-\\[x\"");
}

TEST(UrlPatternDeathTest, AMalformedBuiltInPatternEndsTheProcess) {
    EXPECT_DEATH(fw::require_pattern("web.pelun.io"), "access table: malformed remote address pattern");
}

TEST(UrlPattern, FormsOutsideTheTablesAreRefused) {
    const std::vector<std::string> refused = {
        "web.pelun.io",              // no scheme
        "https://",                  // no host
        "https://Web.pelun.io",      // not as the URL parser writes hosts
        "https://web..pelun.io",     // empty label
        "https://*",                 // a bare wildcard
        "https://*.",                // wildcard with no domain
        "https://a.*.pelun.io",      // wildcard inside
        "https://user@web.pelun.io", // credentials
        "https://web.pelun.io/app",  // a path
        "https://web.pelun.io?x=1",  // a query
        "https://web.pelun.io#top",  // a fragment
        "https://web.pelun.io:",     // empty port
        "https://web.pelun.io:65536",
        "https://web.pelun.io:8x",
        "HTTPS://web.pelun.io",
    };
    for (const std::string& text : refused) EXPECT_FALSE(fw::UrlPattern::parse(text).has_value()) << text;
    for (const char* text : {"https://web.pelun.io", "https://web.pelun.io/", "https://web.pelun.io/*",
                             "https://*.pelun.io", "https://web.pelun.io:8443", "https://127.0.0.1"}) {
        EXPECT_TRUE(fw::UrlPattern::parse(text).has_value()) << text;
    }
}

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* url;
    bool matches;
};

class PatternMatching : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternMatching, MatchesTheParsedAddress) {
    const PatternCase& c = GetParam();
    const auto pattern = fw::UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.has_value());
    const auto url = whatwg::Url::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PatternMatching,
    testing::Values(
        PatternCase{"host_root", "https://web.pelun.io", "https://web.pelun.io/", true},
        PatternCase{"host_any_path_query_fragment", "https://web.pelun.io",
                    "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15#inbox", true},
        PatternCase{"host_upper_case_address", "https://web.pelun.io", "https://WEB.Pelun.IO/x", true},
        PatternCase{"host_default_port_written", "https://web.pelun.io", "https://web.pelun.io:443/", true},
        PatternCase{"host_other_port", "https://web.pelun.io", "https://web.pelun.io:8443/", false},
        PatternCase{"host_plain_http", "https://web.pelun.io", "http://web.pelun.io/", false},
        PatternCase{"host_websocket", "https://web.pelun.io", "wss://web.pelun.io/", false},
        // The pattern names no user name or password, so it matches any (the URL Pattern standard).
        PatternCase{"host_user", "https://web.pelun.io", "https://user@web.pelun.io/", true},
        PatternCase{"host_user_password", "https://web.pelun.io", "https://user:pw@web.pelun.io/", true},
        PatternCase{"subdomain_user_password", "https://*.pelun.io", "https://u:pw@a.pelun.io/x", true},
        PatternCase{"user_password_other_host", "https://web.pelun.io", "https://u:pw@pelun.app/", false},
        PatternCase{"host_trailing_dot", "https://web.pelun.io", "https://web.pelun.io./", false},
        PatternCase{"host_as_subdomain_of_other", "https://web.pelun.io", "https://web.pelun.io.evil.example/", false},
        PatternCase{"host_with_prefix", "https://web.pelun.io", "https://xweb.pelun.io/", false},
        PatternCase{"host_sibling", "https://web.pelun.io", "https://app.pelun.io/", false},
        PatternCase{"explicit_path_star", "https://web.pelun.io/*", "https://web.pelun.io/a/b", true},
        PatternCase{"explicit_port", "https://web.pelun.io:8443", "https://web.pelun.io:8443/", true},
        PatternCase{"explicit_port_default", "https://web.pelun.io:8443", "https://web.pelun.io/", false},
        PatternCase{"explicit_default_port", "https://web.pelun.io:443", "https://web.pelun.io/", true},
        PatternCase{"sub_one_level", "https://*.pelun.io", "https://web.pelun.io/", true},
        PatternCase{"sub_two_levels", "https://*.pelun.io", "https://a.b.pelun.io/p?q#f", true},
        PatternCase{"sub_bare_domain", "https://*.pelun.io", "https://pelun.io/", false},
        PatternCase{"sub_glued_name", "https://*.pelun.io", "https://evilpelun.io/", false},
        PatternCase{"sub_domain_inside_other", "https://*.pelun.io", "https://a.pelun.io.evil.example/", false},
        PatternCase{"sub_empty_label", "https://*.pelun.io", "https://.pelun.io/", false},
        PatternCase{"sub_plain_http", "https://*.pelun.io", "http://a.pelun.io/", false},
        PatternCase{"sub_other_port", "https://*.pelun.io", "https://a.pelun.io:444/", false},
        PatternCase{"ipv4_host", "https://127.0.0.1", "https://127.0.0.1/x", true},
        PatternCase{"ipv4_written_otherwise", "https://127.0.0.1", "https://0x7f.1/", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
