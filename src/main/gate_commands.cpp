#include "gate_commands.h"

#include <fw/window.h>

#include "page_guard.h"

namespace pelun {

void gate_show(fw::Invoke& call) {
    fw::Result<fw::Window> window = call.window();
    if (!window) return call.reject(window.error());
    if (!is_own_page(call)) return call.reject("gate: not the application's own page");
    if (fw::Result<void> shown = window->show(); !shown) return call.reject(shown.error());
    call.resolve(nullptr);
}

void app_ready(fw::Invoke& call) {
    if (!is_own_page(call)) return call.reject("ready: not the application's own page");
    call.resolve(nullptr);
}

}  // namespace pelun
