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

}  // namespace pelun
