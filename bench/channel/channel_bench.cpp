// The command channel's round trip against a bare script-message round trip, in one web view.
// The page (tests/e2e/pages/bench/channel.html) times a command without arguments through
// window.__SHELL__.invoke and a message to a second handler with reply that only answers null,
// and posts both medians to a third handler; this program prints them and their ratio.
//
//   channel_bench shell PAGE.html [CALLS_PER_KIND]
//       The shell as it runs: its application description and access table, its dispatcher and
//       its window "main" on the page as the fake platform server serves it, timing
//       pelun_app_ready (key check, access table, dispatcher, page guard, exactly-once reply).
//       Needs the hermetic test environment for the server and its host names.
//   channel_bench framework PAGE.html [CALLS_PER_KIND]
//       The framework alone: a local page and a do-nothing command behind a one-rule table.
//
// The page file is read in both modes: the shell mode checks that it exists (the server serves
// the same file), the framework mode serves it as its local page.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include <fw/app.h>
#include <fw/invoke.h>
#include <fw/window.h>
#include <pelun/app_description.h>
#include <pelun/platform.h>

#include "main/dispatcher.h"
#include "main/main_window.h"

namespace {

constexpr char kBareHandler[] = "bench_bare";
constexpr char kResultHandler[] = "bench_result";
// The page must have reported long before this; a page that never loads must not hang the run.
constexpr unsigned kDeadlineSeconds = 300;

struct Run {
    fw::Application* app = nullptr;
    const char* label = "";
    int status = 1;
};

void finish(Run& run, int status) {
    run.status = status;
    run.app->exit(status);
}

gboolean answer_bare(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* value = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

void print_result(Run& run, const fw::Json& r) {
    if (r.contains("error")) {
        std::fprintf(stderr, "channel_bench (%s): %s failed: %s\n", run.label,
                     r.value("command", std::string()).c_str(), r.value("error", std::string()).c_str());
        return finish(run, 1);
    }
    const double channel = r.value("channel_us", 0.0);
    const double bare = r.value("bare_us", 0.0);
    std::printf("%s: %s on %s, %d calls per kind (batches of %d), every reply null\n", run.label,
                r.value("command", std::string()).c_str(), r.value("address", std::string()).c_str(),
                r.value("calls", 0), r.value("batch", 0));
    std::printf("%s: channel %.1f us, bare %.1f us (medians); channel / bare: %.3f (goal <= 1.2)\n", run.label,
                channel, bare, bare > 0 ? channel / bare : 0.0);
    std::fflush(stdout);
    finish(run, bare > 0 ? 0 : 1);
}

gboolean on_result(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
    Run& run = *static_cast<Run*>(data);
    answer_bare(manager, message, reply, nullptr);
    char* text = jsc_value_to_string(message);
    fw::Json r = fw::Json::parse(text, nullptr, false);
    g_free(text);
    if (!r.is_object()) {
        std::fprintf(stderr, "channel_bench (%s): the page's result is not an object\n", run.label);
        finish(run, 1);
        return TRUE;
    }
    print_result(run, r);
    return TRUE;
}

void on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    std::fprintf(stderr, "channel_bench (%s): the page did not load: %s (%s)\n", run.label,
                 error != nullptr ? error->message : "unknown error", uri);
    finish(run, 1);
}

// The bare handler, the result handler and the load watch, in the window's own web view. They
// are added before the first page runs a script: the page is loaded after set-up returns.
fw::Result<void> instrument(const fw::Window& window, Run& run) {
    return window.with_webview([&run](WebKitWebView* view) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
        g_signal_connect(manager, "script-message-with-reply-received::bench_bare", G_CALLBACK(answer_bare),
                         nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBareHandler, nullptr);
        g_signal_connect(manager, "script-message-with-reply-received::bench_result", G_CALLBACK(on_result), &run);
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, kResultHandler, nullptr);
        g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &run);
    });
}

gboolean on_deadline(gpointer data) {
    Run& run = *static_cast<Run*>(data);
    std::fprintf(stderr, "channel_bench (%s): no result from the page within %u s\n", run.label, kDeadlineSeconds);
    finish(run, 1);
    return G_SOURCE_REMOVE;
}

int run_app(fw::Application& app, Run& run) {
    run.app = &app;
    if (auto built = app.build(); !built) {
        std::fprintf(stderr, "channel_bench (%s): %s\n", run.label, built.error().c_str());
        return 1;
    }
    g_timeout_add_seconds(kDeadlineSeconds, on_deadline, &run);
    const int code = app.run();
    return code != 0 ? code : run.status;
}

// The shell's own description, access table and dispatcher, and its window "main" built by the
// shell's own set-up step on the bench page of the platform web host.
int bench_shell(const std::string& calls) {
    Run run{.label = "shell"};
    const std::string address = std::string(pelun::platform::kServerOrigin) +
                                "/bench/channel.html?command=pelun_app_ready&calls=" + calls;
    fw::Application app(pelun::generated_context(pelun::embedded_pages()), pelun::invoke_handler,
                        [&run, &address](fw::Application& app) -> fw::Result<void> {
                            if (auto set_up = pelun::setup_main_window(app, "channel bench", address); !set_up)
                                return set_up;
                            std::optional<fw::Window> window = app.window("main");
                            if (!window) return fw::fail("window main is not open");
                            return instrument(*window, run);
                        });
    return run_app(app, run);
}

fw::CommandAccessTable framework_table() {
    fw::CommandAccessTable::RuleMap allowed;
    allowed.emplace("bench_noop", std::vector<fw::AccessRule>{
                                      {fw::CallerOrigin::local(), {fw::require_glob("bench")}, {}, std::nullopt}});
    return fw::CommandAccessTable(std::move(allowed), {});
}

// The framework alone: the same page as a local page, and a command that only answers null. The
// page's text is served in place, so it must outlive the application.
int bench_framework(std::string_view page_text, const std::string& calls) {
    Run run{.label = "framework"};
    fw::AppDescription description;
    description.product_name = "channel-bench";
    description.version = "1.0.0";
    description.identifier = "bench.fw.channel";
    description.pages.emplace("/index.html", fw::EmbeddedPage{page_text, "text/html"});
    description.access_table = framework_table();

    auto handler = [](fw::Invoke& call) {
        if (call.command() != "bench_noop") return false;
        call.resolve(nullptr);
        return true;
    };
    fw::Application app(std::move(description), handler, [&run, &calls](fw::Application& app) -> fw::Result<void> {
        auto window = fw::WindowBuilder(app, "bench",
                                        fw::PageTarget::app("index.html?command=bench_noop&calls=" + calls))
                          .title("channel bench")
                          .inner_size(400, 300)
                          .visible(true)
                          .build();
        if (!window) return fw::fail(window.error());
        return instrument(*window, run);
    });
    return run_app(app, run);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (argc < 3 || (mode != "shell" && mode != "framework")) {
        std::fprintf(stderr, "usage: channel_bench shell|framework PAGE.html [CALLS_PER_KIND]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "channel_bench: cannot read %s\n", argv[2]);
        return 2;
    }
    std::stringstream page;
    page << in.rdbuf();
    const std::string page_text = page.str();
    // The count goes into the page's address, so it is a plain number and nothing else.
    const std::string calls = argc > 3 ? argv[3] : "100000";
    if (calls.empty() || calls.size() > 9 || calls.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(calls) < 1000) {
        std::fprintf(stderr, "channel_bench: CALLS_PER_KIND must be a number of at least 1000\n");
        return 2;
    }
    return mode == "shell" ? bench_shell(calls) : bench_framework(page_text, calls);
}
