// The page guard: whether a call comes from the application's own page. The rule itself is in
// page_guard_rule.h; this is its edge for page calls.
#pragma once

#include "page_guard_rule.h"

namespace fw {
class Invoke;
}

namespace pelun {

// The guard for a page call: the calling window's label and the address of the page that made
// the call (the one the access table admitted it by). Safe on any thread.
bool is_own_page(const fw::Invoke& call);

}  // namespace pelun
