// The sign-in's log lines on standard error.
#pragma once

#include <string_view>

namespace pelun {

// Writes "[pelun-signin] " + text + a line feed as one write, so that lines of several threads
// never interleave. The text is always one of the sign-in's fixed sentences: never a token, a
// ticket, an address or a record.
void signin_log(std::string_view text);

}  // namespace pelun
