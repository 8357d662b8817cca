// The page guard: whether a call comes from the application's own page.
#pragma once

#include <optional>
#include <string_view>

namespace fw {
class Window;
}

namespace pelun {

// True only for window "main" showing an https page on the panel address's host. `page_address`
// is the address the window's web view shows now, or nullopt when it cannot be read.
bool is_own_page_address(std::string_view window_label, std::optional<std::string_view> page_address);

// The guard for a framework window: its label and the address its web view shows now, read
// afresh. Safe on any thread.
bool is_own_page(const fw::Window& window);

}  // namespace pelun
