#include "main/js_quote.h"
#include "main/page_preamble.h"

#include <gtest/gtest.h>

#include <string>

namespace pelun {
namespace {

using namespace std::string_literals;

TEST(QuoteJsStringTest, EscapesByTheRule) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "fa", R"("fa")"},
        {"empty", "", R"("")"},
        {"backslash", R"(a\b)", R"("a\\b")"},
        {"double_quote", R"(a"b)", R"("a\"b")"},
        {"apostrophe_kept", "it's", R"("it's")"},
        {"nul", "a\0b"s, R"("a\0b")"},
        {"nul_before_digit", "a\0"
                             "1"s,
         R"("a\u{0}1")"},
        {"tab_lf_cr", "\t\n\r", R"("\t\n\r")"},
        {"other_controls", "\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"c1_control", "\xc2\x85", R"("\u{85}")"},
        {"no_break_space", "\xc2\xa0", R"("\u{a0}")"},
        {"space_kept", "a b", R"("a b")"},
        {"ideographic_space", "\xe3\x80\x80", R"("\u{3000}")"},
        {"combining_acute", "e\xcc\x81", R"("e\u{301}")"},
        {"zero_width_non_joiner", "\xe2\x80\x8c", R"("\u{200c}")"},
        {"format_character", "\xe2\x80\x8e\xef\xbb\xbf", R"("\u{200e}\u{feff}")"},
        {"line_and_paragraph_separators", "\xe2\x80\xa8\xe2\x80\xa9", R"("\u{2028}\u{2029}")"},
        {"private_use", "\xee\x80\x80", R"("\u{e000}")"},
        {"unassigned", "\xcd\xb8", R"("\u{378}")"},
        {"persian_letters_kept", "\xd9\xbe\xd9\x84\xd9\x88\xd9\x86", "\"\xd9\xbe\xd9\x84\xd9\x88\xd9\x86\""},
        {"emoji_kept", "\xf0\x9f\x93\xa7", "\"\xf0\x9f\x93\xa7\""},
        {"invalid_utf8_replaced", "a\xff", "\"a\xef\xbf\xbd\""},
        {"address", "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15",
         R"("https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote_js_string(c.text), c.expected) << c.name;
    }
}

TEST(MainWindowScriptTest, PreambleThenPageScriptWithNothingBetween) {
    EXPECT_EQ(main_window_script("https://web.pelun.io/a\"b\\c\td", "fa", "(()=>{})();"),
              "window.__PL_PANEL_URL=\"https://web.pelun.io/a\\\"b\\\\c\\td\";\n"
              "window.__PL_BOOT_LANG=\"fa\";\n"
              "(()=>{})();");
    EXPECT_EQ(main_window_script("x", "", ""),
              "window.__PL_PANEL_URL=\"x\";\nwindow.__PL_BOOT_LANG=\"\";\n");
}

}  // namespace
}  // namespace pelun
