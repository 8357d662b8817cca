// Unicode white space at the ends of a text.
#pragma once

#include <string_view>

namespace pelun::text {

// Removes Unicode white space (the White_Space property) at both ends of a UTF-8 text. An
// invalid sequence stops the trimming on that side, so such a text is never cut inside it.
std::string_view trim_white_space(std::string_view text);

}  // namespace pelun::text
