// The permission policy's rule (see permission_policy_rule.h).
#include "permission_policy_rule.h"

#include <whatwg/url.h>

namespace pelun {

bool begins_with_http(std::string_view address) { return address.starts_with("http"); }

std::optional<std::string> url_host(std::string_view address) {
    std::optional<whatwg::Url> url = whatwg::Url::parse(address);
    if (!url || !url->has_host()) return std::nullopt;
    return url->hostname();
}

bool permission_granted(const std::optional<std::string>& allowed_host,
                        std::optional<std::string_view> page_address, bool location_or_media) {
    if (!allowed_host.has_value() || !page_address.has_value()) return false;
    std::optional<std::string> page_host = url_host(*page_address);
    // The whole host must match, so a subdomain of the allowed host is refused, as is a page
    // without a host, such as "about:blank".
    return page_host.has_value() && *page_host == *allowed_host && location_or_media;
}

}  // namespace pelun
