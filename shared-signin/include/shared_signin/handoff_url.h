#pragma once

#include <string>
#include <string_view>

namespace pelun::signin {

// Every byte but A-Z a-z 0-9 - . _ ~ becomes "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// The path, query and fragment of an address, always beginning with exactly one "/".
std::string safe_next_path(std::string_view address);

// The platform's session hand-off address for a one-time ticket.
std::string sso_session_url(std::string_view ticket, std::string_view next_path);

}  // namespace pelun::signin
