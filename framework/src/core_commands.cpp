// The framework's core command sets, reached by keys "plugin:<set>|<command>" once the access
// table has admitted the call. They run on the main thread and answer at once.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>

#include "internal.h"
#include "path_functions.h"

namespace fw {
namespace {

using Handler = Reply (*)(const Invoke&, Window::Shared& caller);

std::string not_supported(const std::string& key) { return "Command " + key + " is not supported by this framework"; }

const Json& payload_json(const Invoke& invoke) { return invoke.args().payload().json(); }

// ---- app ----

Reply app_name(const Invoke& i, Window::Shared&) { return Json(i.app().description().product_name); }
Reply app_version(const Invoke& i, Window::Shared&) { return Json(i.app().description().version); }
Reply app_identifier(const Invoke& i, Window::Shared&) { return Json(i.app().description().identifier); }
Reply app_framework_version(const Invoke& i, Window::Shared&) { return Json(i.app().description().framework_version); }
Reply app_multiple_windows(const Invoke&, Window::Shared&) { return Json(true); }

// ---- event ----

Result<std::string> event_name(const Invoke& i) {
    auto name = i.args().text("event");
    if (name && name->empty()) {
        return fail(Args::error("event", i.command(), "the event name is empty"));
    }
    return name;
}

Reply event_listen(const Invoke& i, Window::Shared& caller) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    auto id = i.args().optional_u64("handler");
    if (!id) return fail(id.error());
    if (!*id) return fail(i.args().missing_key("handler"));
    if (**id > static_cast<std::uint64_t>(INT64_MAX)) {
        return fail(Args::error("handler", i.command(), "invalid value: the listener id is too large"));
    }
    caller.listeners[*name].insert(static_cast<std::int64_t>(**id));
    return Json(**id);
}

Reply event_unlisten(const Invoke& i, Window::Shared& caller) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    auto id = i.args().optional_u64("eventId");
    if (!id) return fail(id.error());
    if (!*id) return fail(i.args().missing_key("eventId"));
    if (auto it = caller.listeners.find(*name); it != caller.listeners.end()) {
        it->second.erase(static_cast<std::int64_t>(**id));
        if (it->second.empty()) caller.listeners.erase(it);
    }
    return Json(nullptr);
}

Json event_payload(const Invoke& i) {
    const Json& all = payload_json(i);
    if (all.is_object()) {
        if (auto it = all.find("payload"); it != all.end()) return *it;
    }
    return Json(nullptr);
}

Reply event_emit(const Invoke& i, Window::Shared&) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    i.app().emit(*name, event_payload(i));
    return Json(nullptr);
}

Reply event_emit_to(const Invoke& i, Window::Shared&) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    // The target is a window label, given as a text or as an object holding `label`.
    const Json& all = payload_json(i);
    const Json* target = all.is_object() && all.contains("target") ? &all["target"] : nullptr;
    if (target && target->is_object() && target->contains("label")) target = &(*target)["label"];
    if (!target || !target->is_string()) {
        return fail(Args::error("target", i.command(), "expected a window label"));
    }
    i.app().emit_to(target->get<std::string>(), *name, event_payload(i));
    return Json(nullptr);
}

// ---- window and webview getters ----

// The window a getter reads: the one named by `label`, or the caller's.
Result<Window::Shared*> target_window(const Invoke& i, Window::Shared& caller) {
    auto label = i.args().optional_text("label");
    if (!label) return fail(label.error());
    if (!*label || **label == caller.label) return &caller;
    auto found = i.app().window(**label);
    if (!found || found->shared()->window == nullptr) return fail("window `" + **label + "` not found");
    return found->shared().get();
}

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

GdkWindowState gdk_state(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

Json monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr) return Json(nullptr);
    GdkRectangle geometry;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{
        {"name", model ? Json(model) : Json(nullptr)},
        {"position", position_json(geometry.x * scale, geometry.y * scale)},
        {"size", size_json(geometry.width * scale, geometry.height * scale)},
        {"scaleFactor", scale},
        {"workArea", Json{{"position", position_json(work.x * scale, work.y * scale)},
                          {"size", size_json(work.width * scale, work.height * scale)}}},
    };
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// The window with its frame, in logical pixels; all zero before the window is realized.
GdkRectangle frame_extents(GtkWindow* window) {
    GdkRectangle frame{};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_frame_extents(gdk, &frame);
    return frame;
}

template <class F>
Reply on_target(const Invoke& i, Window::Shared& caller, F read) {
    auto target = target_window(i, caller);
    if (!target) return fail(target.error());
    return read(**target);
}

#define WINDOW_GETTER(NAME, ...)                                                    \
    Reply NAME(const Invoke& i, Window::Shared& caller) {                           \
        return on_target(i, caller, [&](Window::Shared& w) -> Reply { __VA_ARGS__; }); \
    }

WINDOW_GETTER(window_title, const char* t = gtk_window_get_title(w.window); return Json(t ? t : ""))
WINDOW_GETTER(window_scale_factor, return Json(scale_of(w.window)))
WINDOW_GETTER(window_inner_size, {
    const int scale = scale_of(w.window);
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return size_json(width * scale, height * scale);
})
WINDOW_GETTER(window_outer_size, {
    const GdkRectangle frame = frame_extents(w.window);
    return size_json(frame.width * scale_of(w.window), frame.height * scale_of(w.window));
})
WINDOW_GETTER(window_inner_position, {
    const int scale = scale_of(w.window);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    int x = 0, y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * scale, y * scale);
})
WINDOW_GETTER(window_outer_position, {
    const GdkRectangle frame = frame_extents(w.window);
    return position_json(frame.x * scale_of(w.window), frame.y * scale_of(w.window));
})
WINDOW_GETTER(window_is_fullscreen, return Json((gdk_state(w.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0))
WINDOW_GETTER(window_is_maximized, return Json(gtk_window_is_maximized(w.window) != 0))
WINDOW_GETTER(window_is_minimized, return Json((gdk_state(w.window) & GDK_WINDOW_STATE_ICONIFIED) != 0))
WINDOW_GETTER(window_is_focused, return Json(gtk_window_is_active(w.window) != 0))
WINDOW_GETTER(window_is_decorated, return Json(gtk_window_get_decorated(w.window) != 0))
WINDOW_GETTER(window_is_resizable, return Json(gtk_window_get_resizable(w.window) != 0))
WINDOW_GETTER(window_is_maximizable, return Json(gtk_window_get_resizable(w.window) != 0))
WINDOW_GETTER(window_is_minimizable, (void)w; return Json(true))
WINDOW_GETTER(window_is_closable, return Json(gtk_window_get_deletable(w.window) != 0))
WINDOW_GETTER(window_is_visible, return Json(gtk_widget_is_visible(GTK_WIDGET(w.window)) != 0))
WINDOW_GETTER(window_is_enabled, return Json(gtk_widget_is_sensitive(GTK_WIDGET(w.window)) != 0))
WINDOW_GETTER(window_is_always_on_top, (void)w; return Json(false))
WINDOW_GETTER(window_current_monitor, {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
})
WINDOW_GETTER(window_theme, {
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(w.window)), "gtk-application-prefer-dark-theme", &dark,
                 "gtk-theme-name", &theme, nullptr);
    bool is_dark = dark || (theme && g_str_has_suffix(theme, "-dark"));
    g_free(theme);
    return Json(is_dark ? "dark" : "light");
})

Reply window_primary_monitor(const Invoke&, Window::Shared&) {
    return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
}

Reply window_available_monitors(const Invoke&, Window::Shared&) {
    GdkDisplay* display = gdk_display_get_default();
    Json list = Json::array();
    for (int n = 0; n < gdk_display_get_n_monitors(display); ++n) {
        list.push_back(monitor_json(gdk_display_get_monitor(display, n)));
    }
    return list;
}

// A page's coordinate as a screen coordinate. Converting a double outside the range of int is
// undefined, so the value is brought into that range first (no monitor lies that far out).
int screen_coordinate(double value) {
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

Reply window_monitor_from_point(const Invoke& i, Window::Shared&) {
    auto x = i.args().optional_f64("x");
    if (!x) return fail(x.error());
    if (!*x) return fail(i.args().missing_key("x"));
    auto y = i.args().optional_f64("y");
    if (!y) return fail(y.error());
    if (!*y) return fail(i.args().missing_key("y"));
    return monitor_json(gdk_display_get_monitor_at_point(gdk_display_get_default(), screen_coordinate(**x),
                                                         screen_coordinate(**y)));
}

Reply window_cursor_position(const Invoke&, Window::Shared&) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return fail("there is no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y);
}

Reply window_get_all(const Invoke& i, Window::Shared&) {
    Json labels = Json::array();
    for (const Window& w : i.app().windows()) labels.push_back(w.label());
    return labels;
}

Reply webview_get_all(const Invoke& i, Window::Shared&) {
    Json list = Json::array();
    for (const Window& w : i.app().windows()) list.push_back(Json{{"label", w.label()}, {"windowLabel", w.label()}});
    return list;
}

WINDOW_GETTER(webview_position, (void)w; return position_json(0, 0))
WINDOW_GETTER(webview_size, {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.webview));
    return size_json(gtk_widget_get_allocated_width(GTK_WIDGET(w.webview)) * scale,
                     gtk_widget_get_allocated_height(GTK_WIDGET(w.webview)) * scale);
})

#undef WINDOW_GETTER

// ---- path ----

Result<std::vector<std::string>> text_list(const Invoke& i, const char* key) {
    const Json& all = payload_json(i);
    if (i.args().payload().is_bytes()) return fail(i.args().bytes_payload(key));
    if (!all.is_object() || !all.contains(key)) return fail(i.args().missing_key(key));
    const Json& list = all[key];
    std::vector<std::string> parts;
    if (list.is_array()) {
        for (const Json& part : list) {
            if (!part.is_string()) break;
            parts.push_back(part.get<std::string>());
        }
        if (parts.size() == list.size()) return parts;
    }
    return fail(Args::error(key, i.command(), "invalid type: expected a list of strings"));
}

Reply path_basename(const Invoke& i, Window::Shared&) {
    auto path = i.args().text("path");
    if (!path) return fail(path.error());
    auto ext = i.args().optional_text("ext");
    if (!ext) return fail(ext.error());
    auto name = paths::basename(*path, ext->value_or(""));
    if (!name) return fail(name.error());
    return Json(*name);
}

// The commands that read one path and answer what a path function makes of it.
template <auto function>
Reply path_function(const Invoke& i, Window::Shared&) {
    auto path = i.args().text("path");
    if (!path) return fail(path.error());
    return Json(function(*path));
}

Reply path_join(const Invoke& i, Window::Shared&) {
    auto parts = text_list(i, "paths");
    if (!parts) return fail(parts.error());
    return Json(paths::join(*parts));
}

Reply path_resolve(const Invoke& i, Window::Shared&) {
    auto parts = text_list(i, "paths");
    if (!parts) return fail(parts.error());
    gchar* cwd = g_get_current_dir();
    std::string resolved = paths::resolve(*parts, cwd);
    g_free(cwd);
    return Json(resolved);
}

// The folders that `resolve_directory` knows, by name; "app-*" folders are the application's own
// folder (named by its identifier) inside the user's folder of that kind.
Result<std::string> base_directory(const std::string& name, const std::string& identifier) {
    static const std::map<std::string, GUserDirectory, std::less<>> special = {
        {"audio", G_USER_DIRECTORY_MUSIC},       {"desktop", G_USER_DIRECTORY_DESKTOP},
        {"document", G_USER_DIRECTORY_DOCUMENTS}, {"download", G_USER_DIRECTORY_DOWNLOAD},
        {"picture", G_USER_DIRECTORY_PICTURES},  {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
    };
    if (auto it = special.find(name); it != special.end()) {
        const char* dir = g_get_user_special_dir(it->second);
        if (dir == nullptr) return fail("the " + name + " folder is not configured");
        return std::string(dir);
    }
    if (name == "home") return std::string(g_get_home_dir());
    if (name == "temp") return std::string(g_get_tmp_dir());
    if (name == "cache") return std::string(g_get_user_cache_dir());
    if (name == "config") return std::string(g_get_user_config_dir());
    if (name == "data") return std::string(g_get_user_data_dir());
    if (name == "runtime") return std::string(g_get_user_runtime_dir());
    if (name == "app-cache") return std::string(g_get_user_cache_dir()) + "/" + identifier;
    if (name == "app-config") return std::string(g_get_user_config_dir()) + "/" + identifier;
    if (name == "app-data") return std::string(g_get_user_data_dir()) + "/" + identifier;
    return fail("unknown base directory `" + name + "`");
}

Reply path_resolve_directory(const Invoke& i, Window::Shared&) {
    auto directory = i.args().text("directory");
    if (!directory) return fail(directory.error());
    auto path = i.args().optional_text("path");
    if (!path) return fail(path.error());
    auto base = base_directory(*directory, i.app().description().identifier);
    if (!base) return fail(base.error());
    if (!*path || (*path)->empty()) return Json(paths::normalize(*base));
    if (paths::is_absolute(**path)) return fail("path `" + **path + "` is not relative");
    return Json(paths::join({*base, **path}));
}

const std::map<std::string, Handler, std::less<>>& core_table() {
    static const std::map<std::string, Handler, std::less<>> table = {
        {"plugin:app|framework_version", app_framework_version},
        {"plugin:app|identifier", app_identifier},
        {"plugin:app|name", app_name},
        {"plugin:app|supports_multiple_windows", app_multiple_windows},
        {"plugin:app|version", app_version},
        {"plugin:event|emit", event_emit},
        {"plugin:event|emit_to", event_emit_to},
        {"plugin:event|listen", event_listen},
        {"plugin:event|unlisten", event_unlisten},
        {"plugin:path|basename", path_basename},
        {"plugin:path|dirname", path_function<paths::dirname>},
        {"plugin:path|extname", path_function<paths::extname>},
        {"plugin:path|is_absolute", path_function<paths::is_absolute>},
        {"plugin:path|join", path_join},
        {"plugin:path|normalize", path_function<paths::normalize>},
        {"plugin:path|resolve", path_resolve},
        {"plugin:path|resolve_directory", path_resolve_directory},
        {"plugin:webview|get_all_webviews", webview_get_all},
        {"plugin:webview|webview_position", webview_position},
        {"plugin:webview|webview_size", webview_size},
        {"plugin:window|available_monitors", window_available_monitors},
        {"plugin:window|current_monitor", window_current_monitor},
        {"plugin:window|cursor_position", window_cursor_position},
        {"plugin:window|get_all_windows", window_get_all},
        {"plugin:window|inner_position", window_inner_position},
        {"plugin:window|inner_size", window_inner_size},
        {"plugin:window|is_always_on_top", window_is_always_on_top},
        {"plugin:window|is_closable", window_is_closable},
        {"plugin:window|is_decorated", window_is_decorated},
        {"plugin:window|is_enabled", window_is_enabled},
        {"plugin:window|is_focused", window_is_focused},
        {"plugin:window|is_fullscreen", window_is_fullscreen},
        {"plugin:window|is_maximizable", window_is_maximizable},
        {"plugin:window|is_maximized", window_is_maximized},
        {"plugin:window|is_minimizable", window_is_minimizable},
        {"plugin:window|is_minimized", window_is_minimized},
        {"plugin:window|is_resizable", window_is_resizable},
        {"plugin:window|is_visible", window_is_visible},
        {"plugin:window|monitor_from_point", window_monitor_from_point},
        {"plugin:window|outer_position", window_outer_position},
        {"plugin:window|outer_size", window_outer_size},
        {"plugin:window|primary_monitor", window_primary_monitor},
        {"plugin:window|scale_factor", window_scale_factor},
        {"plugin:window|theme", window_theme},
        {"plugin:window|title", window_title},
    };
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
