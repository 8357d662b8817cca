#include "main/window_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelun {
namespace {

TEST(WindowRulesTest, OperationWordsMatchExactly) {
    EXPECT_EQ(window_ctl_op("size"), WindowCtlOp::size);
    EXPECT_EQ(window_ctl_op("close"), WindowCtlOp::close);
    EXPECT_EQ(window_ctl_op("front"), WindowCtlOp::front);
    EXPECT_EQ(window_ctl_op("framed"), WindowCtlOp::framed);
    EXPECT_EQ(window_ctl_op("frameless"), WindowCtlOp::frameless);
    EXPECT_EQ(window_ctl_op("maximize"), WindowCtlOp::maximize);
    EXPECT_EQ(window_ctl_op("fullscreen"), WindowCtlOp::fullscreen);
    for (std::string_view word : {"Size", "", "size ", "SIZE", "maximise", "full screen", "unmaximize"}) {
        EXPECT_EQ(window_ctl_op(word), std::nullopt) << "\"" << word << "\"";
    }
}

TEST(WindowRulesTest, SizeLimitsOfBothCommands) {
    struct Case {
        const char* name;
        std::optional<double> width, height;
        InnerSize ctl, open;
    };
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, {1280, 800}, {1280, 800}},
        {"tiny_and_huge", 100, 100000, {320, 4320}, {480, 4320}},
        {"width_200_only", 200, std::nullopt, {320, 800}, {480, 800}},
        {"lower_limits_inclusive", 320, 240, {320, 240}, {480, 360}},
        {"open_lower_limits", 480, 360, {480, 360}, {480, 360}},
        {"upper_limits_inclusive", 7680, 4320, {7680, 4320}, {7680, 4320}},
        {"above_upper", 7681, 4321, {7680, 4320}, {7680, 4320}},
        {"fractions_kept", 800.5, 600.25, {800.5, 600.25}, {800.5, 600.25}},
        {"negative", -1, -1, {320, 240}, {480, 360}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_ctl_size(c.width, c.height), c.ctl) << c.name;
        EXPECT_EQ(open_window_size(c.width, c.height), c.open) << c.name;
    }
}

TEST(WindowRulesTest, LabelCleaning) {
    const std::string sixty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456-_";
    struct Case {
        const char* name;
        std::optional<std::string> label;
        std::string expected;
    };
    const Case cases[] = {
        {"not_given", std::nullopt, "pelun-game"},
        {"empty", "", "pelun-game"},
        {"blanks", "my game 2", "mygame2"},
        {"slashes", "pelun/battle\\x", "pelunbattlex"},
        {"dots", "a.b..c", "abc"},
        {"colons", "private:1", "private1"},
        {"non_ascii", "\u0628\u0627\u0632\u06cc-game\u00e9", "-game"},
        {"allowed_kept_in_order", "pelun-battle_X9", "pelun-battle_X9"},
        {"sixty_allowed_keep_48", sixty, sixty.substr(0, 48)},
        {"only_dropped_characters", " ./\u067e\u0644", "pelun-game"},
        {"dropped_do_not_count", std::string(100, '.') + "ok", "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_window_label(c.label), c.expected) << c.name;
    }
}

TEST(WindowRulesTest, PlatformAddressCheck) {
    struct Case {
        const char* name;
        std::string_view address;
        std::optional<std::string_view> href;  // nullopt: refused
        std::string_view window_text;
        std::string_view app_text;
    };
    const Case cases[] = {
        {"panel", "https://web.pelun.io/app/email", "https://web.pelun.io/app/email", "", ""},
        {"any_port_path_query", "https://u@web.pelun.io:8443/x?y#z", "https://u@web.pelun.io:8443/x?y#z", "", ""},
        {"upper_case_written_back", "HTTPS://WEB.PELUN.IO/App", "https://web.pelun.io/App", "", ""},
        {"plain_http", "http://web.pelun.io/app/email", std::nullopt,
         "pelun_open_window: foreign host refused", "foreign host refused"},
        {"foreign_host", "https://foreign.test/", std::nullopt,
         "pelun_open_window: foreign host refused", "foreign host refused"},
        {"platform_domain_itself", "https://pelun.io/", std::nullopt,
         "pelun_open_window: foreign host refused", "foreign host refused"},
        {"host_that_ends_like_it", "https://xweb.pelun.io/", std::nullopt,
         "pelun_open_window: foreign host refused", "foreign host refused"},
        {"unparsable", "not an address", std::nullopt, "pelun_open_window: bad address", "bad address"},
        {"empty", "", std::nullopt, "pelun_open_window: bad address", "bad address"},
    };
    for (const Case& c : cases) {
        auto window = check_platform_address(c.address, kOpenWindowRefusals);
        auto app = check_platform_address(c.address, kOpenAppWindowRefusals);
        if (c.href) {
            ASSERT_TRUE(window.has_value()) << c.name << ": " << window.error();
            EXPECT_EQ(window->href(), *c.href) << c.name;
            ASSERT_TRUE(app.has_value()) << c.name;
        } else {
            ASSERT_FALSE(window.has_value()) << c.name;
            EXPECT_EQ(window.error(), c.window_text) << c.name;
            ASSERT_FALSE(app.has_value()) << c.name;
            EXPECT_EQ(app.error(), c.app_text) << c.name;
        }
    }
}

TEST(WindowRulesTest, FurtherWindowScriptIsOnePanelLineThenThePageScript) {
    EXPECT_EQ(further_window_script("/*s*/"),
              "window.__PL_PANEL_URL=\"https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15\";\n/*s*/");
}

}  // namespace
}  // namespace pelun
