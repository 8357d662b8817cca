// The operating system's text for an error number.
#pragma once

#include <string>

namespace pelun::text {

// The operating system's message for an error number followed by " (os error N)".
std::string os_error_text(int error_number);

}  // namespace pelun::text
