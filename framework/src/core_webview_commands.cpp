// The `webview` command set: the list of web views (one per window, labelled as its window) and
// the position and size of the calling or named window's web view.
#include "core_commands.h"

namespace fw {
namespace {

Reply get_all_webviews(const Invoke& i, Window::Shared&) {
    Json list = Json::array();
    for (const Window& w : i.app().windows()) list.push_back(Json{{"label", w.label()}, {"windowLabel", w.label()}});
    return list;
}

// The web view fills its window, so it sits at the window's origin.
Json webview_position(Window::Shared&) { return position_json(0, 0); }

Json webview_size(Window::Shared& w) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.webview));
    return size_json(gtk_widget_get_allocated_width(GTK_WIDGET(w.webview)) * scale,
                     gtk_widget_get_allocated_height(GTK_WIDGET(w.webview)) * scale);
}

}  // namespace

void add_webview_commands(CoreCommandTable& table) {
    table.insert({
        {"plugin:webview|get_all_webviews", get_all_webviews},
        {"plugin:webview|webview_position", read_target<webview_position>},
        {"plugin:webview|webview_size", read_target<webview_size>},
    });
}

}  // namespace fw
