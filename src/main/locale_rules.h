// The locale rules of start-up: the main window's title and the page's boot language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelun {

// The locale variables as start-up reads them. A variable that is unset or whose value is not
// valid UTF-8 is absent.
struct LocaleEnv {
    std::optional<std::string> language = std::nullopt;     // LANGUAGE
    std::optional<std::string> lc_all = std::nullopt;       // LC_ALL
    std::optional<std::string> lc_messages = std::nullopt;  // LC_MESSAGES
    std::optional<std::string> lang = std::nullopt;         // LANG

    static LocaleEnv from_process();
};

// True for the language codes of Persian ("fa", "fas", "per", "pes", "prs"), in any ASCII case,
// with white space around them and a region, encoding or variant after them.
bool is_persian_locale(std::string_view locale);

// "Quorin" on a Persian-language desktop, "Email" otherwise.
std::string window_title_for(const LocaleEnv& env);
std::string window_title_for_locale();

// The two-letter language that the page gets at start, or the empty text.
std::string boot_language_for(const LocaleEnv& env);
std::string boot_language();

}  // namespace pelun
