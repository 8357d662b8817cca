// Events from the native side to the pages' listeners. Listeners are registered through the
// `plugin:event|listen` command (so the access table governs them) and live with the page.
#include "internal.h"

namespace fw {

void deliver_event(Window::Shared& window, const std::string& event, const std::string& payload) {
    if (!window.alive || window.webview == nullptr) {
        return;
    }
    auto it = window.listeners.find(event);
    if (it == window.listeners.end() || it->second.empty()) {
        return;
    }
    Json ids = Json::array();
    for (std::int64_t id : it->second) {
        ids.push_back(id);
    }
    // JSON text is a valid JavaScript expression, so the values go in as literals.
    // The page's generation goes with the event: should the script reach the page after it (the
    // next document may already hold the main frame), that page ignores it.
    std::string script = "window.__SHELL_INTERNALS__&&window.__SHELL_INTERNALS__.dispatch(" +
                         std::to_string(window.page.generation) + "," + dump_json(Json(event)) + "," +
                         dump_json(ids) + "," + payload + ");";
    webkit_web_view_evaluate_javascript(window.webview, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace fw
