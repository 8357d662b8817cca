#include <algorithm>
#include <cmath>
#include <future>

#include "internal.h"

namespace fw {
namespace {

using SharedPtr = std::shared_ptr<Window::Shared>;

std::string closed_text(const std::string& label) { return "window `" + label + "` is closed"; }

// Runs `fn` on the window's objects on the main thread, or fails when the window is gone, also
// when the main loop has ended and will run nothing more.
template <class T>
Result<T> on_window(const SharedPtr& shared, std::function<Result<T>(Window::Shared&)> fn) {
    if (!shared->alive) {
        return fail(closed_text(shared->label));
    }
    Result<T> result = call_on<T>(shared->app->main_context(), [shared, fn = std::move(fn)]() -> Result<T> {
        if (!shared->alive || shared->window == nullptr) {
            return fail(closed_text(shared->label));
        }
        return fn(*shared);
    });
    if (!result && result.error() == kAbandonedCall) {
        return fail(closed_text(shared->label));
    }
    return result;
}

Result<void> on_window_void(const SharedPtr& shared, std::function<void(Window::Shared&)> fn) {
    return on_window<void>(shared, [fn = std::move(fn)](Window::Shared& w) -> Result<void> {
        fn(w);
        return {};
    });
}

void load_now(Window::Shared& w, const std::string& href) { webkit_web_view_load_uri(w.webview, href.c_str()); }

bool valid_label(const std::string& label) {
    return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    });
}

// A logical size in whole pixels, from 1 to 32768. The value is clamped before it is rounded:
// rounding a value beyond the range of long gives an unspecified result, not the largest size.
int to_pixels(double logical) {
    if (!std::isfinite(logical)) {
        return 1;
    }
    return static_cast<int>(std::lround(std::clamp(logical, 1.0, 32768.0)));
}

// Signal data that keeps the window's shared state alive as long as the connection.
gpointer hold(const SharedPtr& shared) { return new SharedPtr(shared); }
void release(gpointer data, GClosure*) { delete static_cast<SharedPtr*>(data); }
Window::Shared& held(gpointer data) { return **static_cast<SharedPtr*>(data); }

void on_destroy(GtkWidget*, gpointer data) {
    Window::Shared& window = held(data);
    window.alive = false;
    window.window = nullptr;
    window.webview = nullptr;
    window.listeners.clear();
    window.focus_listeners.clear();
    window.parked_calls.clear();
    window.app->impl().forget_window(window.label);
}

// The window's size as GTK reports it (the size it has, not one asked for and not yet applied).
std::pair<int, int> reported_size(GtkWindow* window) {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return {width, height};
}

// How long a size asked for counts as on its way. A window manager may give the window another
// size than the one asked for; after this the size GTK reports holds again.
constexpr std::int64_t kResizeWait = G_USEC_PER_SEC;

// The size the window has, or will have once GTK has applied the size just asked for.
std::pair<int, int> coming_size(Window::Shared& w) {
    if (w.requested_size && g_get_monotonic_time() - w.requested_at < kResizeWait) {
        return *w.requested_size;
    }
    return reported_size(w.window);
}

// A requested size is applied once the window has that size.
void on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer data) {
    Window::Shared& window = held(data);
    if (window.requested_size && reported_size(GTK_WINDOW(widget)) == *window.requested_size) {
        window.requested_size.reset();
    }
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    // Listeners may add listeners; run over a copy.
    auto listeners = held(data).focus_listeners;
    for (auto& listener : listeners) {
        listener(event->in != 0);
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        page_committed(*static_cast<SharedPtr*>(data));
    }
}

void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer data) { page_address_changed(held(data)); }

WebKitUserScript* top_frame_script(const std::string& source) {
    return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

Result<Window> build_on_main(Application& app, const WindowBuilder::Attributes& a) {
    Application::Impl& impl = app.impl();
    if (!impl.built) {
        return fail("the application is not built");
    }
    if (!valid_label(a.label)) {
        return fail("window label `" + a.label +
                    "` is invalid: it may hold only a-z, A-Z, 0-9, '-', '/', ':' and '_'");
    }
    auto shared = std::make_shared<Window::Shared>();
    shared->app = app.impl().app;
    shared->label = a.label;
    {
        std::lock_guard lock(impl.windows_mutex);
        if (!impl.windows.try_emplace(a.label, shared).second) {
            return fail("a window with label `" + a.label + "` already exists");
        }
    }

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    WebKitUserScript* api = top_frame_script(impl.page_api_script);
    webkit_user_content_manager_add_script(manager, api);
    webkit_user_script_unref(api);
    if (!a.initialization_script.empty()) {
        WebKitUserScript* script = top_frame_script(a.initialization_script);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    connect_channel(impl, manager, shared);

    auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.web_context,
                                                 "user-content-manager", manager, nullptr));
    g_object_unref(manager);
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    shared->window = window;
    shared->webview = webview;

    gtk_window_set_title(window, a.title.c_str());
    gtk_window_set_default_size(window, to_pixels(a.width), to_pixels(a.height));
    if (a.min_size) {
        GdkGeometry geometry{};
        geometry.min_width = to_pixels(a.min_size->first);
        geometry.min_height = to_pixels(a.min_size->second);
        shared->min_size = std::pair(geometry.min_width, geometry.min_height);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (a.maximized) {
        gtk_window_maximize(window);
    }
    if (!a.focused) {
        gtk_window_set_focus_on_map(window, FALSE);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

    g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), hold(shared), release, GConnectFlags(0));
    g_signal_connect_data(window, "focus-in-event", G_CALLBACK(on_focus), hold(shared), release,
                          GConnectFlags(0));
    g_signal_connect_data(window, "size-allocate", G_CALLBACK(on_size_allocate), hold(shared), release,
                          GConnectFlags(0));
    g_signal_connect_data(window, "focus-out-event", G_CALLBACK(on_focus), hold(shared), release,
                          GConnectFlags(0));
    g_signal_connect_data(webview, "load-changed", G_CALLBACK(on_load_changed), hold(shared), release,
                          GConnectFlags(0));
    g_signal_connect_data(webview, "notify::uri", G_CALLBACK(on_uri_changed), hold(shared), release,
                          GConnectFlags(0));

    webkit_web_view_load_uri(webview, a.page.address().c_str());
    gtk_widget_show(GTK_WIDGET(webview));
    if (a.visible) {
        gtk_widget_show(GTK_WIDGET(window));
    }
    return Window(shared);
}

}  // namespace

PageTarget PageTarget::remote(whatwg::Url url) { return PageTarget(url.href(), false); }

PageTarget PageTarget::app(std::string path) {
    while (!path.empty() && path.front() == '/') {
        path.erase(path.begin());
    }
    return PageTarget(std::string(kAppOrigin) + "/" + path, true);
}

const std::string& Window::label() const { return shared_->label; }

bool Window::alive() const { return shared_->alive; }

Result<void> Window::show() const {
    return on_window_void(shared_, [](Window::Shared& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

Result<void> Window::focus() const {
    return on_window_void(shared_, [](Window::Shared& w) { gtk_window_present(w.window); });
}

Result<void> Window::close() const {
    return on_window_void(shared_, [](Window::Shared& w) { gtk_window_close(w.window); });
}

Result<void> Window::maximize() const {
    return on_window_void(shared_, [](Window::Shared& w) { gtk_window_maximize(w.window); });
}

Result<void> Window::unmaximize() const {
    return on_window_void(shared_, [](Window::Shared& w) { gtk_window_unmaximize(w.window); });
}

Result<void> Window::set_fullscreen(bool fullscreen) const {
    return on_window_void(shared_, [fullscreen](Window::Shared& w) {
        fullscreen ? gtk_window_fullscreen(w.window) : gtk_window_unfullscreen(w.window);
    });
}

Result<void> Window::set_decorations(bool decorated) const {
    return on_window_void(shared_, [decorated](Window::Shared& w) { gtk_window_set_decorated(w.window, decorated); });
}

Result<void> Window::set_inner_size(double width, double height) const {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1) {
        return fail("invalid window size");
    }
    return on_window_void(shared_, [width, height](Window::Shared& w) {
        std::pair<int, int> size{to_pixels(width), to_pixels(height)};
        // GTK keeps the window at least at its minimum size.
        if (w.min_size) {
            size = {std::max(size.first, w.min_size->first), std::max(size.second, w.min_size->second)};
        }
        w.requested_size = size;
        w.requested_at = g_get_monotonic_time();
        gtk_window_resize(w.window, size.first, size.second);
    });
}

Result<void> Window::center() const {
    return on_window_void(shared_, [](Window::Shared& w) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
        GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                         : gdk_display_get_primary_monitor(display);
        if (monitor == nullptr) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (monitor == nullptr) {
            gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
            return;
        }
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        // Note: right after a size change GTK still reports the old size, so the window is
        // centred at the size it is about to have.
        const auto [width, height] = coming_size(w);
        gtk_window_move(w.window, area.x + std::max(0, (area.width - width) / 2),
                        area.y + std::max(0, (area.height - height) / 2));
    });
}

Result<std::string> Window::current_url() const {
    return on_window<std::string>(shared_, [](Window::Shared& w) -> Result<std::string> {
        if (!w.page.address || w.page.address->empty()) {
            return fail("the web view shows no address");
        }
        return *w.page.address;
    });
}

Result<void> Window::navigate(const whatwg::Url& url) const {
    auto shared = shared_;
    return on_window_void(shared_, [shared, href = url.href()](Window::Shared& w) {
        Application::Impl& impl = w.app->impl();
        if (impl.pending_clears > 0) {
            impl.deferred_loads.emplace_back(shared, href);
        } else {
            load_now(w, href);
        }
    });
}

namespace {

// One clearing of the web data; `done` is null when nobody waits for it.
struct ClearJob {
    Application::Impl* impl;
    std::promise<Result<void>>* done;
};

void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ClearJob> job(static_cast<ClearJob*>(data));
    GError* error = nullptr;
    bool ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    Result<void> outcome;
    if (!ok) {
        outcome = fail(std::string("clearing the browsing data failed: ") + (error ? error->message : "unknown error"));
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    // Navigations asked for while the data was being cleared start now, so that their requests
    // carry nothing of what was cleared.
    Application::Impl& impl = *job->impl;
    if (--impl.pending_clears == 0) {
        auto deferred = std::move(impl.deferred_loads);
        impl.deferred_loads.clear();
        for (auto& [window, href] : deferred) {
            if (window->alive && window->webview != nullptr) {
                load_now(*window, href);
            }
        }
    }
    if (job->done != nullptr) {
        job->done->set_value(std::move(outcome));
        delete job->done;
    }
}

void start_clearing(Window::Shared& w, std::promise<Result<void>>* done) {
    Application::Impl& impl = w.app->impl();
    ++impl.pending_clears;
    webkit_website_data_manager_clear(impl.data_manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                      new ClearJob{&impl, done});
}

}  // namespace

Result<void> Window::clear_all_browsing_data() const {
    if (shared_->app->on_main_thread()) {
        // The main thread cannot wait for WebKit's answer: the clearing goes on in the background,
        // and navigations asked for meanwhile wait for it to finish.
        return on_window_void(shared_, [](Window::Shared& w) { start_clearing(w, nullptr); });
    }
    auto* done = new std::promise<Result<void>>();
    std::future<Result<void>> result = done->get_future();
    Result<void> started = on_window_void(shared_, [done](Window::Shared& w) { start_clearing(w, done); });
    if (!started) {
        delete done;
        return started;
    }
    return result.get();
}

Result<void> Window::with_webview(std::function<void(WebKitWebView*)> fn) const {
    return on_window_void(shared_, [fn = std::move(fn)](Window::Shared& w) { fn(w.webview); });
}

void Window::on_focus_changed(std::function<void(bool focused)> listener) const {
    auto shared = shared_;
    post_to(shared->app->main_context(), [shared, listener = std::move(listener)] {
        if (shared->alive) {
            shared->focus_listeners.push_back(listener);
        }
    });
}

WindowBuilder::WindowBuilder(Application& app, std::string label, PageTarget page)
    : app_(app), attributes_{.label = std::move(label), .page = std::move(page)} {}

WindowBuilder& WindowBuilder::title(std::string title) {
    attributes_.title = std::move(title);
    return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    attributes_.width = width;
    attributes_.height = height;
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    attributes_.min_size = std::pair(width, height);
    return *this;
}

WindowBuilder& WindowBuilder::maximized(bool maximized) {
    attributes_.maximized = maximized;
    return *this;
}

WindowBuilder& WindowBuilder::visible(bool visible) {
    attributes_.visible = visible;
    return *this;
}

WindowBuilder& WindowBuilder::focused(bool focused) {
    attributes_.focused = focused;
    return *this;
}

WindowBuilder& WindowBuilder::initialization_script(std::string script) {
    attributes_.initialization_script = std::move(script);
    return *this;
}

WindowBuilder& WindowBuilder::disable_drag_drop_handler() {
    attributes_.drag_drop_handler = false;
    return *this;
}

Result<Window> WindowBuilder::build() {
    Application& app = *app_.impl().app;
    if (!app.impl().built) {
        return fail("the application is not built");
    }
    Attributes attributes = attributes_;
    return call_on<Window>(app.main_context(), [&app, attributes] { return build_on_main(app, attributes); });
}

}  // namespace fw
