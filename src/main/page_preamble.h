// The short preamble of page globals that stands in front of the page script.
#pragma once

#include <string>
#include <string_view>

namespace pelun {

// "window.<name>=<value as a string literal>;" and a line feed.
std::string page_global_line(std::string_view name, std::string_view value);

// Window "main"'s initialisation script: __PL_PANEL_URL (the start address), __PL_BOOT_LANG,
// then the page script with nothing in between.
std::string main_window_script(std::string_view start_address, std::string_view boot_language,
                               std::string_view page_script);

}  // namespace pelun
