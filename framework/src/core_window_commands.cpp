// The `window` command set: getters of the calling window or of the window named by `label`
// (title, sizes, positions, states, monitors, theme), the monitors of the display and the list
// of windows.
#include <algorithm>
#include <climits>

#include "core_commands.h"

namespace fw {
namespace {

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

Json title(Window::Shared& w) {
    const char* text = gtk_window_get_title(w.window);
    return Json(text ? text : "");
}

Json scale_factor(Window::Shared& w) { return Json(scale_of(w.window)); }

Json inner_size(Window::Shared& w) {
    const int scale = scale_of(w.window);
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return size_json(width * scale, height * scale);
}

Json outer_size(Window::Shared& w) {
    const GdkRectangle frame = frame_extents(w.window);
    return size_json(frame.width * scale_of(w.window), frame.height * scale_of(w.window));
}

Json inner_position(Window::Shared& w) {
    const int scale = scale_of(w.window);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    int x = 0, y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * scale, y * scale);
}

Json outer_position(Window::Shared& w) {
    const GdkRectangle frame = frame_extents(w.window);
    return position_json(frame.x * scale_of(w.window), frame.y * scale_of(w.window));
}

Json is_fullscreen(Window::Shared& w) { return Json((gdk_state(w.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }
Json is_maximized(Window::Shared& w) { return Json(gtk_window_is_maximized(w.window) != 0); }
Json is_minimized(Window::Shared& w) { return Json((gdk_state(w.window) & GDK_WINDOW_STATE_ICONIFIED) != 0); }
Json is_focused(Window::Shared& w) { return Json(gtk_window_is_active(w.window) != 0); }
Json is_decorated(Window::Shared& w) { return Json(gtk_window_get_decorated(w.window) != 0); }
Json is_resizable(Window::Shared& w) { return Json(gtk_window_get_resizable(w.window) != 0); }
Json is_maximizable(Window::Shared& w) { return Json(gtk_window_get_resizable(w.window) != 0); }
Json is_minimizable(Window::Shared&) { return Json(true); }
Json is_closable(Window::Shared& w) { return Json(gtk_window_get_deletable(w.window) != 0); }
Json is_visible(Window::Shared& w) { return Json(gtk_widget_is_visible(GTK_WIDGET(w.window)) != 0); }
Json is_enabled(Window::Shared& w) { return Json(gtk_widget_is_sensitive(GTK_WIDGET(w.window)) != 0); }
Json is_always_on_top(Window::Shared&) { return Json(false); }

Json current_monitor(Window::Shared& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
}

Json theme(Window::Shared& w) {
    gboolean dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(w.window)), "gtk-application-prefer-dark-theme", &dark,
                 "gtk-theme-name", &theme_name, nullptr);
    bool is_dark = dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
    g_free(theme_name);
    return Json(is_dark ? "dark" : "light");
}

Reply primary_monitor(const Invoke&, Window::Shared&) {
    return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
}

Reply available_monitors(const Invoke&, Window::Shared&) {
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

Reply monitor_from_point(const Invoke& i, Window::Shared&) {
    auto x = i.args().optional_f64("x");
    if (!x) return fail(x.error());
    if (!*x) return fail(i.args().missing_key("x"));
    auto y = i.args().optional_f64("y");
    if (!y) return fail(y.error());
    if (!*y) return fail(i.args().missing_key("y"));
    return monitor_json(gdk_display_get_monitor_at_point(gdk_display_get_default(), screen_coordinate(**x),
                                                         screen_coordinate(**y)));
}

Reply cursor_position(const Invoke&, Window::Shared&) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return fail("there is no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y);
}

Reply get_all_windows(const Invoke& i, Window::Shared&) {
    Json labels = Json::array();
    for (const Window& w : i.app().windows()) labels.push_back(w.label());
    return labels;
}

}  // namespace

void add_window_commands(CoreCommandTable& table) {
    table.insert({
        {"plugin:window|available_monitors", available_monitors},
        {"plugin:window|current_monitor", read_target<current_monitor>},
        {"plugin:window|cursor_position", cursor_position},
        {"plugin:window|get_all_windows", get_all_windows},
        {"plugin:window|inner_position", read_target<inner_position>},
        {"plugin:window|inner_size", read_target<inner_size>},
        {"plugin:window|is_always_on_top", read_target<is_always_on_top>},
        {"plugin:window|is_closable", read_target<is_closable>},
        {"plugin:window|is_decorated", read_target<is_decorated>},
        {"plugin:window|is_enabled", read_target<is_enabled>},
        {"plugin:window|is_focused", read_target<is_focused>},
        {"plugin:window|is_fullscreen", read_target<is_fullscreen>},
        {"plugin:window|is_maximizable", read_target<is_maximizable>},
        {"plugin:window|is_maximized", read_target<is_maximized>},
        {"plugin:window|is_minimizable", read_target<is_minimizable>},
        {"plugin:window|is_minimized", read_target<is_minimized>},
        {"plugin:window|is_resizable", read_target<is_resizable>},
        {"plugin:window|is_visible", read_target<is_visible>},
        {"plugin:window|monitor_from_point", monitor_from_point},
        {"plugin:window|outer_position", read_target<outer_position>},
        {"plugin:window|outer_size", read_target<outer_size>},
        {"plugin:window|primary_monitor", primary_monitor},
        {"plugin:window|scale_factor", read_target<scale_factor>},
        {"plugin:window|theme", read_target<theme>},
        {"plugin:window|title", read_target<title>},
    });
}

}  // namespace fw
