#include "signin/signout_watch.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include <whatwg/url.h>

#include <fw/window.h>
#include <shared_signin/shared_folder.h>

#include "signin/signin_log.h"

namespace pelun {
namespace {

constexpr std::chrono::milliseconds kWatchPeriod{1500};

// The window-event listener: a focus gain checks at once, so a user who comes back to the window
// never sees a session that ended elsewhere.
void focus_signin_check(const fw::Window& window, const std::string& start_address, bool focused) {
    if (focused) (void)check_signed_out_elsewhere(window, start_address);
}

// The watcher thread's body. It holds only a framework handle, whose operations fail once the
// window is gone, so it never reaches a destroyed window or web view.
void signed_out_watcher(fw::Window window, std::string start_address) {
    // The name lets a look at the process's threads tell whether the watch is running.
    pthread_setname_np(pthread_self(), "pelun-signout");
    do {
        std::this_thread::sleep_for(kWatchPeriod);
    } while (check_signed_out_elsewhere(window, start_address));
}

}  // namespace

bool check_signed_out_elsewhere(const fw::Window& window, const std::string& start_address) {
    const std::int64_t marker = signin::read_signed_out_at(signin::shared_signin_dir());
    // Note: a load, a comparison and a separate exchange rather than a compare-and-swap. Two
    // overlapping checks may both act on one marker; acting twice only clears and loads again.
    if (marker > last_seen_signout.load()) {
        last_seen_signout.exchange(marker);
        signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
        (void)window.clear_all_browsing_data();
        if (std::optional<whatwg::Url> start = whatwg::Url::parse(start_address)) {
            return window.navigate(*start).has_value();
        }
    }
    // Note: whether the web view still answers, not whether its address can be read: the
    // address is missing until the first page has committed, and a slow first load must not end
    // the watch. The operation fails once the window or its web view is gone.
    return window.with_webview([](WebKitWebView*) {}).has_value();
}

void start_signout_watch(const fw::Window& window, const std::string& start_address) {
    window.on_focus_changed([window, start_address](bool focused) {
        focus_signin_check(window, start_address, focused);
    });
    try {
        std::thread(signed_out_watcher, window, start_address).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "cannot start the sign-out watch: %s\n", error.what());
        std::abort();
    }
}

}  // namespace pelun
