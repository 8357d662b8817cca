// The choice of the start address of window "main".
#include "start_address.h"

#include "page_guard_rule.h"

namespace pelun {

std::string choose_start_address(std::span<const std::string> arguments) {
    if (arguments.size() >= 2 && is_https_on_panel_host(arguments[1])) return arguments[1];
    return std::string(panel_address);
}

}  // namespace pelun
