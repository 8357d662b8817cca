// The page guard's rule over a window label and a page address (see page_guard_rule.h).
#include "page_guard_rule.h"

#include <whatwg/url.h>

#include "start_address.h"

namespace pelun {

bool is_https_on_panel_host(std::string_view address) {
    std::optional<whatwg::Url> panel = whatwg::Url::parse(panel_address);
    std::optional<whatwg::Url> url = whatwg::Url::parse(address);
    return panel && url && is_https_on_host_of(*url, *panel);
}

bool is_https_on_host_of(const whatwg::Url& url, const whatwg::Url& panel) {
    return url.scheme_view() == "https" && url.has_host() && url.hostname_view() == panel.hostname_view();
}

bool is_own_page_address(std::string_view window_label, std::optional<std::string_view> page_address) {
    if (!page_address.has_value()) return false;
    return is_https_on_panel_host(*page_address) && window_label == "main";
}

}  // namespace pelun
