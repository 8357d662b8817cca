#include "main/speech_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelun {
namespace {

std::string repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(SpeechRulesTest, RateMapsToSpeechDispatcherRange) {
    struct Case {
        const char* name;
        std::optional<float> rate;
        int expected;
    };
    const Case cases[] = {
        {"absent_or_null", std::nullopt, 0},
        {"double", 2.0f, 100},
        {"above_the_limit", 3.0f, 100},
        {"half", 0.5f, -50},
        {"zero", 0.0f, -90},
        {"negative", -4.0f, -90},
        {"lowest", 0.1f, -90},
        {"quarter_faster", 1.25f, 25},
        {"half_rounds_up_away_from_zero", 1.125f, 13},
        {"half_rounds_down_away_from_zero", 0.875f, -13},
        {"just_above_normal", 1.004f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(speech_dispatcher_rate(c.rate), c.expected) << c.name;
}

TEST(SpeechRulesTest, TextIsCutByScalarValues) {
    const std::string latin = repeat("a", 450);
    const std::string persian = repeat("\u0633", 400);  // 800 bytes
    const std::string blanks = repeat(" ", 400) + "words";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
        bool only_white_space;
    };
    const Case cases[] = {
        {"450_latin_letters", latin, repeat("a", 400), false},
        {"400_persian_letters_whole", persian, persian, false},
        {"401st_is_a_four_byte_letter", repeat("b", 400) + "\U0001F600", repeat("b", 400), false},
        {"four_byte_letters_count_once", repeat("\U0001F600", 401), repeat("\U0001F600", 400), false},
        {"short_text_whole", "  hello  ", "  hello  ", false},
        {"only_white_space", " \t\n\r\u00a0\u2003", " \t\n\r\u00a0\u2003", true},
        {"white_space_past_400_then_words", blanks, repeat(" ", 400), true},
        {"empty", "", "", true},
    };
    for (const Case& c : cases) {
        std::string_view piece = first_scalar_values(c.text, kSpeechTextLimit);
        EXPECT_EQ(piece, c.expected) << c.name;
        EXPECT_EQ(is_only_white_space(piece), c.only_white_space) << c.name;
    }
}

TEST(SpeechRulesTest, LanguageIsThePartBeforeTheFirstSeparator) {
    struct Case {
        const char* name;
        std::string_view tag;
        std::string_view expected;
    };
    const Case cases[] = {
        {"hyphen", "fa-IR", "fa"},
        {"underscore", "en_US", "en"},
        {"first_of_both", "zh_Hant-TW", "zh"},
        {"no_separator", "de", "de"},
        {"empty", "", ""},
        {"leading_hyphen", "-x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(language_part(c.tag), c.expected) << c.name;
}

TEST(SpeechRulesTest, SpeakingArgumentsEndOptionsBeforeTheText) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(speak_arguments(0, std::nullopt, "--help"), (Args{"-r", "0", "--", "--help"}));
    EXPECT_EQ(speak_arguments(-13, "fa-IR", " salam "), (Args{"-r", "-13", "-l", "fa", "--", " salam "}));
    EXPECT_EQ(speak_arguments(100, "", "x"), (Args{"-r", "100", "-l", "", "--", "x"}));
}

}  // namespace
}  // namespace pelun
