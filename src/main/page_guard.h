// The page guard: whether a call comes from the application's own page. The rule itself is in
// page_guard_rule.h; this is its edge for framework windows.
#pragma once

#include "page_guard_rule.h"

namespace fw {
class Window;
}

namespace pelun {

// The guard for a framework window: its label and the address its web view shows now, read
// afresh. Safe on any thread.
bool is_own_page(const fw::Window& window);

}  // namespace pelun
