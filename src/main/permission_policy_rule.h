// The permission policy's rule: which web-view permission requests window "main" grants. Pure;
// its edge on the web view is in permission_policy.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelun {

// True when the text begins with the four bytes "http" (letter case counts): such an address is
// opened as a remote page and gets the permission handler.
bool begins_with_http(std::string_view address);

// The host text of an address, or nullopt when it does not parse or has no host.
std::optional<std::string> url_host(std::string_view address);

// Geolocation and camera/microphone requests are granted only while the top-level page is on the
// allowed host (the start address's host; port and scheme not compared). Everything else, and
// every request when either host is missing, is refused.
bool permission_granted(const std::optional<std::string>& allowed_host,
                        std::optional<std::string_view> page_address, bool location_or_media);

}  // namespace pelun
