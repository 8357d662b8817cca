// What the framework's core command sets share: the handler and table types, the function that
// adds each set to the table, and the window lookup of the window and webview getters.
#pragma once

#include <map>
#include <string>

#include "internal.h"

namespace fw {

// A core command: it runs on the main thread, for the window that called, and answers at once.
using CoreHandler = Reply (*)(const Invoke&, Window::Shared& caller);
using CoreCommandTable = std::map<std::string, CoreHandler, std::less<>>;

// Each set adds its commands, by key ("plugin:<set>|<command>"), to the table.
void add_app_commands(CoreCommandTable& table);         // core_app_commands.cpp
void add_event_commands(CoreCommandTable& table);       // core_event_commands.cpp
void add_window_commands(CoreCommandTable& table);      // core_window_commands.cpp
void add_webview_commands(CoreCommandTable& table);     // core_webview_commands.cpp
void add_path_commands(CoreCommandTable& table);        // core_path_commands.cpp

// The call's arguments as JSON.
inline const Json& payload_json(const Invoke& invoke) { return invoke.args().payload().json(); }

Json size_json(int width, int height);
Json position_json(int x, int y);

// The window a getter reads: the one named by the `label` argument, or the caller's.
Result<Window::Shared*> target_window(const Invoke& i, Window::Shared& caller);

// A getter that reads one window: the command answers what `read` makes of the target window.
using WindowRead = Json (*)(Window::Shared& window);

template <WindowRead read>
Reply read_target(const Invoke& i, Window::Shared& caller) {
    auto target = target_window(i, caller);
    if (!target) return fail(target.error());
    return read(**target);
}

}  // namespace fw
