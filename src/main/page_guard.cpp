// The page guard for page calls, over the rule of page_guard_rule.cpp.
#include "page_guard.h"

#include <fw/invoke.h>
#include <fw/window.h>

namespace pelun {

bool is_own_page(const fw::Invoke& call) {
    fw::Result<fw::Window> window = call.window();
    if (!window) return false;
    return is_own_page_address(window->label(), std::string_view(call.url()));
}

}  // namespace pelun
