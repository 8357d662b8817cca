// The text and number rules of the speech commands: what is spoken and with which options of
// speech-dispatcher's spd-say. No processes here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelun {

// The most characters (Unicode scalar values) that one tts_speak passes on.
inline constexpr std::size_t kSpeechTextLimit = 400;

// The first `limit` Unicode scalar values of a UTF-8 text (all of it when it is shorter).
std::string_view first_scalar_values(std::string_view text, std::size_t limit);

// True when nothing but Unicode white space is left of the text once its ends are trimmed.
bool is_only_white_space(std::string_view text);

// speech-dispatcher's rate, -90 to 100, for a page's rate (1 is normal, absent means 1): the rate
// limited to 0.1..2.0, then (rate - 1) x 100 in 32-bit floating point, rounded half away from zero.
int speech_dispatcher_rate(std::optional<float> rate);

// The language of a tag: its part before the first "-" or "_" (the whole tag when it has neither).
std::string_view language_part(std::string_view tag);

// The arguments of the speaking spd-say run: "-r" R, "-l" L when a language is given, "--" so that
// a text beginning with a hyphen stays text, then the text.
std::vector<std::string> speak_arguments(int rate, const std::optional<std::string>& lang,
                                         std::string_view text);

}  // namespace pelun
