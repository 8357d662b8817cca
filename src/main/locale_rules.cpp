#include "locale_rules.h"

#include <array>
#include <cstdlib>
#include <memory>

#include <glib.h>
#include <unicode/ucasemap.h>

#include <text/white_space.h>

namespace pelun {
namespace {

std::optional<std::string> read_text_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::nullopt;
    return std::string(text);
}

// The text up to (not including) the first of the given ASCII separators.
std::string_view before_any_of(std::string_view text, std::string_view separators) {
    return text.substr(0, text.find_first_of(separators));
}

// The locale that decides the title: the first of LC_ALL, LC_MESSAGES and LANG that is not blank,
// trimmed.
std::optional<std::string_view> title_locale(const LocaleEnv& env) {
    for (const auto* variable : {&env.lc_all, &env.lc_messages, &env.lang}) {
        if (!variable->has_value()) continue;
        std::string_view trimmed = text::trim_white_space(**variable);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

// The first non-empty item of LANGUAGE, each item trimmed.
std::optional<std::string_view> first_language_item(const LocaleEnv& env) {
    if (!env.language.has_value()) return std::nullopt;
    std::string_view rest = text::trim_white_space(*env.language);
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view item = text::trim_white_space(rest.substr(0, colon));
        if (!item.empty()) return item;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

bool is_plain_c_locale(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// Lower case by the Unicode lower-case mapping (root locale: no language-specific rules).
std::optional<std::string> unicode_lower(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                             ucasemap_close);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(text.size() * 3 + 4, '\0');
    int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                          text.data(), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), '\0');
        status = U_ZERO_ERROR;
        length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                      text.data(), static_cast<int32_t>(text.size()), &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

LocaleEnv LocaleEnv::from_process() {
    return LocaleEnv{
        .language = read_text_variable("LANGUAGE"),
        .lc_all = read_text_variable("LC_ALL"),
        .lc_messages = read_text_variable("LC_MESSAGES"),
        .lang = read_text_variable("LANG"),
    };
}

bool is_persian_locale(std::string_view locale) {
    std::string_view trimmed = text::trim_white_space(locale);
    if (trimmed.empty()) return false;
    std::string code(before_any_of(trimmed, "-.@_"));
    for (char& c : code) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::array<std::string_view, 5> kPersianCodes{"fa", "fas", "per", "pes", "prs"};
    for (std::string_view persian : kPersianCodes) {
        if (code == persian) return true;
    }
    return false;
}

std::string window_title_for(const LocaleEnv& env) {
    std::optional<std::string_view> locale = title_locale(env);
    if (!locale.has_value() || is_plain_c_locale(*locale)) return "Email";
    std::string_view candidate = first_language_item(env).value_or(*locale);
    return is_persian_locale(candidate) ? "Quorin" : "Email";
}

std::string window_title_for_locale() { return window_title_for(LocaleEnv::from_process()); }

std::string boot_language_for(const LocaleEnv& env) {
    for (const auto* variable : {&env.lc_all, &env.lc_messages, &env.lang}) {
        if (!variable->has_value()) continue;
        std::optional<std::string> lowered = unicode_lower(before_any_of(**variable, "_.-@"));
        if (lowered.has_value() && lowered->size() == 2) return *lowered;
    }
    return "";
}

std::string boot_language() { return boot_language_for(LocaleEnv::from_process()); }

}  // namespace pelun
