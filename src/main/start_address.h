// The panel address and the choice of the address that window "main" starts on.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <pelun/platform.h>

namespace pelun {

// The e-mail panel on the platform web host. Every host check of the shell compares with the
// host of this one address.
inline constexpr std::string_view panel_address = platform::kPanelAddress;

// The start address: the first argument after the program's name exactly as given, when it is an
// absolute https URL whose host is the panel address's host; otherwise the panel address.
std::string choose_start_address(std::span<const std::string> arguments);

// True when `address` parses as an https URL on the panel address's host (any port, user, path,
// query or fragment).
bool is_https_on_panel_host(std::string_view address);

}  // namespace pelun
