#include "main_window.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <whatwg/url.h>

#include <fw/window.h>
#include <pelun/app_description.h>

#include "download_slot.h"
#include "locale_rules.h"
#include "page_preamble.h"
#include "permission_policy.h"
#include "permission_policy_rule.h"
#include "signin/shared_signin_switch.h"
#include "signin/signout_watch.h"
#include "signin/startup_handoff.h"

namespace pelun {
namespace {

// What window "main" opens for its first address: a web address as a remote page, anything else
// as the placeholder local page.
fw::PageTarget first_page(const std::string& first_address) {
    if (!begins_with_http(first_address)) return fw::PageTarget::app("index.html");
    std::optional<whatwg::Url> url = whatwg::Url::parse(first_address);
    if (!url) {
        std::fprintf(stderr, "invalid start address: not a valid absolute URL\n");
        std::abort();
    }
    return fw::PageTarget::remote(std::move(*url));
}

}  // namespace

fw::Result<void> setup_main_window(fw::Application& app, std::string title,
                                   const std::string& start_address) {
    app.manage(UpdateSlot{});
    app.manage(StoreSlot{});

    // The hand-off address decides only what the window opens first; the page globals and the
    // permission policy keep the start address.
    fw::PageTarget page = first_page(startup_handoff(start_address));
    std::string script = main_window_script(start_address, boot_language(), page_script());

    fw::Result<fw::Window> window = fw::WindowBuilder(app, "main", std::move(page))
                                        .title(std::move(title))
                                        .inner_size(1280, 800)
                                        .min_inner_size(480, 360)
                                        .maximized(true)
                                        .visible(true)
                                        .initialization_script(std::move(script))
                                        .disable_drag_drop_handler()
                                        .build();
    if (!window) return fw::fail(window.error());

    // Both run inline on the main thread, before the first page can run a script or ask for a
    // permission. A failure to reach the web view leaves the window without them.
    (void)window->with_webview(enable_web_media);
    if (begins_with_http(start_address)) {
        std::optional<std::string> allowed_host = url_host(start_address);
        (void)window->with_webview([&allowed_host](WebKitWebView* web_view) {
            install_permission_handler(web_view, std::move(allowed_host));
        });
    }
    // The switch is asked again here: the watch exists only when shared sign-in is on now.
    if (shared_signin_enabled()) start_signout_watch(*window, start_address);
    return {};
}

}  // namespace pelun
