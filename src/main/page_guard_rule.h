// The page guard's rule: which window and page address count as the application's own page, and
// the host test it shares with the choice of the start address. Pure; the guard for a framework
// call is in page_guard.h.
#pragma once

#include <optional>
#include <string_view>

#include <whatwg/url.h>

namespace pelun {

// True when `address` parses as an https URL on the panel address's host (any port, user, path,
// query or fragment).
bool is_https_on_panel_host(std::string_view address);
// The same test for addresses already parsed: https, with a host whose text equals the panel's.
bool is_https_on_host_of(const whatwg::Url& url, const whatwg::Url& panel);

// True only for window "main" showing an https page on the panel address's host. `page_address`
// is the address of the page the window shows, or nullopt when it cannot be read.
bool is_own_page_address(std::string_view window_label, std::optional<std::string_view> page_address);

}  // namespace pelun
