#pragma once

#include <string>
#include <string_view>

namespace pelun::signin {

// Removes Unicode white space (the White_Space property) at both ends of a UTF-8 text. An
// invalid sequence stops the trimming on that side, so such a text is never cut inside it.
std::string_view trim_white_space(std::string_view text);

// The operating system's message for an error number followed by " (os error N)".
std::string os_error_text(int error_number);

}  // namespace pelun::signin
