#include "start_address.h"

#include <optional>

#include <whatwg/url.h>

namespace pelun {

bool is_https_on_panel_host(std::string_view address) {
    std::optional<whatwg::Url> panel = whatwg::Url::parse(panel_address);
    std::optional<whatwg::Url> url = whatwg::Url::parse(address);
    if (!panel || !url) return false;
    if (url->scheme_view() != "https" || !url->has_host()) return false;
    return url->hostname_view() == panel->hostname_view();
}

std::string choose_start_address(std::span<const std::string> arguments) {
    if (arguments.size() >= 2 && is_https_on_panel_host(arguments[1])) return arguments[1];
    return std::string(panel_address);
}

}  // namespace pelun
