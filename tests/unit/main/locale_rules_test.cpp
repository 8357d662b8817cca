#include "main/locale_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelun {
namespace {

struct LocaleCase {
    const char* name;
    LocaleEnv env;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const LocaleCase& c) { return out << c.name; }

class TitleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(TitleTest, FollowsTheLocale) {
    EXPECT_EQ(window_title_for(GetParam().env), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleTest,
    testing::Values(
        LocaleCase{"lc_all_persian", {.lc_all = "fa_IR.UTF-8"}, "Quorin"},
        LocaleCase{"c_utf8_ignores_language", {.language = "fa", .lang = "C.UTF-8"}, "Email"},
        LocaleCase{"posix_ignores_language", {.language = "fa", .lang = "POSIX"}, "Email"},
        LocaleCase{"language_alone_is_no_locale", {.language = "fa"}, "Email"},
        LocaleCase{"no_variables", {}, "Email"},
        LocaleCase{"language_first_item_persian", {.language = "fa:en", .lang = "en_US.UTF-8"}, "Quorin"},
        LocaleCase{"language_first_item_english", {.language = "en:fa", .lang = "fa_IR"}, "Email"},
        LocaleCase{"blank_lc_all_skipped", {.lc_all = "   ", .lc_messages = "fa_IR"}, "Quorin"},
        LocaleCase{"lower_case_c_is_a_locale", {.language = "fa", .lang = "c"}, "Quorin"},
        LocaleCase{"language_of_colons_is_absent", {.language = " : :: ", .lang = "fa_IR"}, "Quorin"},
        LocaleCase{"language_of_colons_english_locale", {.language = ": :", .lang = "en_US"}, "Email"},
        LocaleCase{"language_items_trimmed", {.language = " : fa_IR :en", .lang = "en_US"}, "Quorin"},
        LocaleCase{"lc_all_beats_lang", {.lc_all = "en_US", .lang = "fa_IR"}, "Email"},
        LocaleCase{"lc_messages_beats_lang", {.lc_messages = "fa", .lang = "en_US"}, "Quorin"},
        LocaleCase{"lc_all_beats_lc_messages", {.lc_all = "en_US", .lc_messages = "fa_IR"}, "Email"},
        LocaleCase{"c_without_full_stop_is_a_locale", {.language = "fa", .lang = "Ca_ES"}, "Quorin"},
        LocaleCase{"trimmed_locale_c", {.language = "fa", .lang = "  C.UTF-8 "}, "Email"}),
    [](const auto& info) { return std::string(info.param.name); });

class BootLanguageTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(BootLanguageTest, IsTwoLowerCaseBytesOrEmpty) {
    EXPECT_EQ(boot_language_for(GetParam().env), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BootLanguageTest,
    testing::Values(
        LocaleCase{"lang_persian", {.lang = "fa_IR.UTF-8"}, "fa"},
        LocaleCase{"one_byte_c_skipped", {.lc_all = "C.UTF-8", .lang = "en_US.UTF-8"}, "en"},
        LocaleCase{"lc_all_beats_lang", {.lc_all = "de_DE", .lang = "fa_IR"}, "de"},
        LocaleCase{"empty_and_posix_give_nothing", {.lc_all = "", .lc_messages = "POSIX"}, ""},
        LocaleCase{"hyphen_and_upper_case", {.lang = "DE-at"}, "de"},
        LocaleCase{"three_letters_skipped", {.lang = "fas_IR"}, ""},
        LocaleCase{"at_sign_cuts", {.lc_messages = "sr@latin"}, "sr"},
        LocaleCase{"not_trimmed", {.lang = " fa"}, ""},
        LocaleCase{"unicode_lower_case_greek", {.lang = "\xce\xa9_GR"}, "\xcf\x89"},
        LocaleCase{"kelvin_sign_lowers_to_one_byte", {.lang = "\xe2\x84\xaaK"}, "kk"},
        LocaleCase{"language_not_consulted", {.language = "fa"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PersianLocaleTest, RecognisesTheCodesOfPersian) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"  FA_ir  ", true}, {"fas", true},     {"per-IR", true},     {"prs.UTF-8", true},
        {"pes", true},       {"fa@variant", true}, {"\xc2\xa0" "fa\xe2\x80\x83", true},
        {"Per", true},       {"farsi", false},  {"f", false},         {"ps", false},
        {"", false},         {"   ", false},    {"en_US.UTF-8", false}, {"fa x", false},
        {"_fa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_persian_locale(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The process reader counts a value that is not UTF-8 as absent, so the next variable decides.
TEST(LocaleEnvTest, InvalidUtf8CountsAsAbsent) {
    setenv("LC_ALL", "\xff\xfe", 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", "fa_IR.UTF-8", 1);
    unsetenv("LANGUAGE");
    EXPECT_EQ(window_title_for_locale(), "Quorin");
    EXPECT_EQ(boot_language(), "fa");
    unsetenv("LC_ALL");
    unsetenv("LANG");
}

}  // namespace
}  // namespace pelun
