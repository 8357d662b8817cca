#include "page_guard.h"

#include "start_address.h"

namespace pelun {

bool is_own_page_address(std::string_view window_label, std::optional<std::string_view> page_address) {
    if (!page_address.has_value()) return false;
    return is_https_on_panel_host(*page_address) && window_label == "main";
}

}  // namespace pelun
