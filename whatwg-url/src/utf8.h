// UTF-8 helpers of the URL library: validation and the replacement of invalid sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace whatwg::detail {

// Whether `s` is well-formed UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Appends `s` to `out`, each maximal invalid subsequence replaced by U+FFFD, as the Encoding
// Standard's UTF-8 decoder reads it.
void append_utf8_replacing_invalid(std::string_view s, std::string& out);

// The parser's input preprocessing: leading and trailing C0 controls and spaces removed, every
// tab and newline removed, invalid UTF-8 replaced. Returns a view of the input itself when
// nothing but trimming was needed, and otherwise of `scratch`.
std::string_view preprocess(std::string_view input, std::string& scratch);

}  // namespace whatwg::detail
