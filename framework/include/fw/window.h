// Windows: a GtkWindow holding one WebKitWebView, built with a WindowBuilder and handled through
// cheap copyable Window handles that work from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <whatwg/url.h>

#include <fw/json.h>

extern "C" {
typedef struct _WebKitWebView WebKitWebView;
}

namespace fw {

class Application;

// The address scheme and host of the framework's local pages.
inline constexpr char kAppScheme[] = "app";
inline constexpr char kAppOrigin[] = "app://localhost";

// What a window's web view opens: a remote address, or a local page of the description.
class PageTarget {
public:
    static PageTarget remote(whatwg::Url url);
    // `path` names an embedded page without its leading slash ("index.html").
    static PageTarget app(std::string path);

    // The address the web view loads.
    const std::string& address() const { return address_; }
    bool is_app() const { return is_app_; }

private:
    PageTarget(std::string address, bool is_app) : address_(std::move(address)), is_app_(is_app) {}
    std::string address_;
    bool is_app_;
};

// A handle to a window. Copies refer to the same window; a handle outlives its window safely (the
// operations then fail). Every operation may be called from any thread: off the main thread it
// hops there and waits for the result, on the main thread it runs inline.
class Window {
public:
    struct Shared;
    explicit Window(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    // The window's label, which is also its web view's label.
    const std::string& label() const;
    // False once the window has been destroyed.
    bool alive() const;

    Result<void> show() const;
    Result<void> focus() const;
    Result<void> close() const;
    Result<void> maximize() const;
    Result<void> unmaximize() const;
    Result<void> set_fullscreen(bool fullscreen) const;
    Result<void> set_decorations(bool decorated) const;
    // The size of the web view's area, in logical pixels.
    Result<void> set_inner_size(double width, double height) const;
    // Centres the window on its monitor's work area, at the size it is about to have when a size
    // change has been asked for and not yet applied.
    Result<void> center() const;

    // The address of the page committed in the web view (with its same-document changes), never
    // that of a page still loading. Fails before the first page has committed.
    Result<std::string> current_url() const;
    Result<void> navigate(const whatwg::Url& url) const;
    // Clears cookies, storage and caches of the whole application (the web data is shared by all
    // windows). Off the main thread it waits until WebKit has finished; on it, it only starts the
    // clearing.
    Result<void> clear_all_browsing_data() const;
    // Runs `fn` with the native web view on the main thread (inline when called there).
    Result<void> with_webview(std::function<void(WebKitWebView*)> fn) const;
    // `listener` runs on the main thread each time the window gains (true) or loses (false) focus.
    void on_focus_changed(std::function<void(bool focused)> listener) const;

    const std::shared_ptr<Shared>& shared() const { return shared_; }

private:
    std::shared_ptr<Shared> shared_;
};

// Builds a window. Attributes not set keep GTK's defaults: 800 by 600, visible, focused, decorated,
// resizable, not maximized, no minimum size.
class WindowBuilder {
public:
    WindowBuilder(Application& app, std::string label, PageTarget page);

    WindowBuilder& title(std::string title);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& maximized(bool maximized);
    WindowBuilder& visible(bool visible);
    WindowBuilder& focused(bool focused);
    // One script of the application, run at document start in the top frame of every page, after
    // the framework's page API script.
    WindowBuilder& initialization_script(std::string script);
    // The framework attaches no drop handler of its own to the web view, so the web view keeps its
    // own drag-and-drop handling either way; the call is accepted for clarity at the call site.
    WindowBuilder& disable_drag_drop_handler();

    // Builds the window on the main thread (hopping there when called elsewhere). Fails when the
    // label is empty, holds characters other than A-Z a-z 0-9 - / : _, or is already taken.
    Result<Window> build();

    struct Attributes {
        std::string label;
        PageTarget page;
        std::string title{};
        double width = 800;
        double height = 600;
        std::optional<std::pair<double, double>> min_size{};
        bool maximized = false;
        bool visible = true;
        bool focused = true;
        std::string initialization_script{};
        bool drag_drop_handler = true;
    };

private:
    Application& app_;
    Attributes attributes_;
};

}  // namespace fw
