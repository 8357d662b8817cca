/*
 * Turns a page's speech request into spd-say options by limiting the text, converting the rate and
 * shortening the language tag. The returned views point into the caller's text, which must outlive
 * them.
 */
#include "speech_rules.h"

#include <algorithm>
#include <cmath>

#include <text/white_space.h>

namespace pelun {

std::string_view first_scalar_values(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every byte that is not a continuation byte (10xxxxxx) begins a scalar value.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The limit is tested only where a character begins, so none is split: "éa" with limit 1
        // returns both bytes of "é".
        if (count == limit) return text.substr(0, i);
        ++count;
    }
    return text;
}

bool is_only_white_space(std::string_view text) { return text::trim_white_space(text).empty(); }

int speech_dispatcher_rate(std::optional<float> rate) {
    // Limiting comes first, so 5.0 becomes 2.0 and gives 100, while 1.25 gives 25.
    const float limited = std::clamp(rate.value_or(1.0f), 0.1f, 2.0f);
    const float scaled = (limited - 1.0f) * 100.0f;
    return static_cast<int>(std::round(scaled));
}

std::string_view language_part(std::string_view tag) {
    // "pt-BR" gives "pt"; without a separator, npos makes substr take everything.
    return tag.substr(0, tag.find_first_of("-_"));
}

std::vector<std::string> speak_arguments(int rate, const std::optional<std::string>& lang,
                                         std::string_view text) {
    std::vector<std::string> arguments{"-r", std::to_string(rate)};
    if (lang) {
        arguments.emplace_back("-l");
        arguments.emplace_back(language_part(*lang));
    }
    arguments.emplace_back("--");
    arguments.emplace_back(text);
    return arguments;
}

}  // namespace pelun
