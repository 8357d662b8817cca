#include "window_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <fw/app.h>
#include <fw/args.h>
#include <fw/window.h>
#include <pelun/app_description.h>

#include <text/os_error.h>

#include "child_process.h"
#include "window_rules.h"

namespace pelun {
namespace {

// The window operations of one word, in their order. Only the failures that the word lets reach
// the page are returned; the others are ignored on purpose.
fw::Result<void> apply(const fw::Window& window, WindowCtlOp op, InnerSize size) {
    switch (op) {
        case WindowCtlOp::size: {
            (void)window.set_fullscreen(false);
            (void)window.unmaximize();
            if (fw::Result<void> sized = window.set_inner_size(size.width, size.height); !sized) return sized;
            (void)window.center();
            return {};
        }
        case WindowCtlOp::close: return window.close();
        case WindowCtlOp::front:
            (void)window.show();
            return window.focus();
        case WindowCtlOp::framed: return window.set_decorations(true);
        case WindowCtlOp::frameless: return window.set_decorations(false);
        case WindowCtlOp::maximize: return window.maximize();
        case WindowCtlOp::fullscreen: return window.set_fullscreen(true);
    }
    return {};
}

// The optional "width" and "height" arguments that both sizing commands take, before their limits.
struct SizeArgs {
    std::optional<double> width;
    std::optional<double> height;
};

fw::Result<SizeArgs> size_args(const fw::Args& args) {
    auto width = args.optional_f64("width");
    if (!width) return fw::fail(width.error());
    auto height = args.optional_f64("height");
    if (!height) return fw::fail(height.error());
    return SizeArgs{*width, *height};
}

fw::Reply run_window_ctl(const fw::Invoke& call) {
    const fw::Args& args = call.args();
    auto op_word = args.text("op");
    if (!op_word) return fw::fail(op_word.error());
    auto requested = size_args(args);
    if (!requested) return fw::fail(requested.error());
    fw::Result<fw::Window> window = call.window();
    if (!window) return fw::fail(window.error());

    std::optional<WindowCtlOp> op = window_ctl_op(*op_word);
    if (!op) return fw::fail("pelun_window_ctl: unknown op");
    const InnerSize size = window_ctl_size(requested->width, requested->height);
    if (fw::Result<void> done = apply(*window, *op, size); !done) return fw::fail(done.error());
    return nullptr;
}

fw::Reply run_open_window(const fw::Invoke& call) {
    const fw::Args& args = call.args();
    auto url = args.text("url");
    if (!url) return fw::fail(url.error());
    auto requested = size_args(args);
    if (!requested) return fw::fail(requested.error());
    auto label = args.optional_text("label");
    if (!label) return fw::fail(label.error());
    auto title = args.optional_text("title");
    if (!title) return fw::fail(title.error());

    auto address = check_platform_address(*url, kOpenWindowRefusals);
    if (!address) return fw::fail(address.error());
    const std::string cleaned = clean_window_label(*label);

    // Note: the look-up and the build are two requests with nothing held between them; a window
    // of the same label built in between makes the build fail with the framework's text.
    fw::Application& app = call.app();
    if (std::optional<fw::Window> existing = app.window(cleaned)) {
        (void)existing->show();
        (void)existing->focus();
        return nullptr;
    }
    const InnerSize size = open_window_size(requested->width, requested->height);
    fw::Result<fw::Window> built =
        fw::WindowBuilder(app, cleaned, fw::PageTarget::remote(std::move(*address)))
            .title(title->value_or(std::string(kDefaultWindowTitle)))
            .inner_size(size.width, size.height)
            .focused(true)
            .initialization_script(further_window_script(page_script()))
            .build();
    if (!built) return fw::fail(built.error());
    (void)built->focus();
    return nullptr;
}

fw::Result<std::filesystem::path> running_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fw::fail(text::os_error_text(error.value()));
    return path;
}

}  // namespace

void window_ctl(fw::Invoke& call) {
    call.app().spawn([call] { call.responder().settle(run_window_ctl(call)); });
}

void open_window(fw::Invoke& call) {
    call.app().spawn([call] { call.responder().settle(run_open_window(call)); });
}

void open_app_window(fw::Invoke& call) {
    auto url = call.args().text("url");
    if (!url) return call.reject(url.error());
    auto address = check_platform_address(*url, kOpenAppWindowRefusals);
    if (!address) return call.reject(address.error());
    fw::Result<std::filesystem::path> executable = running_executable();
    if (!executable) return call.reject(executable.error());
    // The new instance is a process of its own (the toolkit runs without an application id, so
    // it never hands over to this one); nothing here waits for it or keeps it.
    fw::Result<void> started = start_detached({executable->string(), address->href()}, ChildOutput::inherit);
    if (!started) return call.reject(started.error());
    call.resolve(nullptr);
}

}  // namespace pelun
