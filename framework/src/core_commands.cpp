// The routing of the framework's core command sets: keys "plugin:<set>|<command>" that the access
// table has admitted go to the set's handler; each set lives in its own core_<set>_commands.cpp.
// Also the window lookup that the window and webview getters share.
#include "core_commands.h"

namespace fw {
namespace {

std::string not_supported(const std::string& key) { return "Command " + key + " is not supported by this framework"; }

const CoreCommandTable& core_table() {
    static const CoreCommandTable table = [] {
        CoreCommandTable all;
        add_app_commands(all);
        add_event_commands(all);
        add_window_commands(all);
        add_webview_commands(all);
        add_path_commands(all);
        return all;
    }();
    return table;
}

// The sets the framework registers; keys of other sets (the tray among them) are not found.
bool registered_set(std::string_view key) {
    static constexpr std::string_view kSets[] = {"app", "event", "image", "menu", "path", "resources", "webview",
                                                 "window"};
    std::string_view rest = key.substr(std::string_view("plugin:").size());
    std::string_view set = rest.substr(0, rest.find('|'));
    for (std::string_view known : kSets) {
        if (set == known) return true;
    }
    return false;
}

}  // namespace

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

Result<Window::Shared*> target_window(const Invoke& i, Window::Shared& caller) {
    auto label = i.args().optional_text("label");
    if (!label) return fail(label.error());
    if (!*label || **label == caller.label) return &caller;
    auto found = i.app().window(**label);
    if (!found || found->shared()->window == nullptr) return fail("window `" + **label + "` not found");
    return found->shared().get();
}

bool dispatch_core(Invoke& invoke, Window::Shared& caller) {
    const std::string& key = invoke.command();
    if (!registered_set(key)) {
        return false;
    }
    auto it = core_table().find(key);
    if (it == core_table().end()) {
        invoke.reject(not_supported(key));
        return true;
    }
    invoke.responder().settle(it->second(invoke, caller));
    return true;
}

}  // namespace fw
