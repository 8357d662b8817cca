// Writing a text into page script source as a JavaScript string literal.
#pragma once

#include <string>
#include <string_view>

namespace pelun {

// The text as a double-quoted JavaScript string literal. Quotes, backslashes and the common
// controls get their short escapes; combining marks (Grapheme_Extend, from U+0300 on) and every
// other character that does not print get the "\u{hex}" form; everything else is written as it is
// in UTF-8. Invalid UTF-8 is written as U+FFFD.
std::string quote_js_string(std::string_view text);

}  // namespace pelun
