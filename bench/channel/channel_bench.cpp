// The command channel's round trip against a bare script-message round trip, in one web view:
// the page times a do-nothing command through window.__SHELL__.invoke (key check, access table,
// argument conversion, handler, exactly-once reply) and a message to a second handler with reply
// that only answers null. It prints both medians and their ratio.
//
//   channel_bench PAGE.html [CALLS_PER_KIND]
#include <cstdio>
#include <fstream>
#include <sstream>

#include <webkit2/webkit2.h>

#include <fw/app.h>
#include <fw/args.h>
#include <fw/invoke.h>
#include <fw/window.h>

namespace {

constexpr char kBareHandler[] = "bench_bare";

gboolean answer_bare(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* value = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

fw::CommandAccessTable table() {
    fw::CommandAccessTable::RuleMap allowed;
    for (const char* key : {"bench_noop", "bench_report"}) {
        allowed.emplace(key, std::vector<fw::AccessRule>{
                                 {fw::CallerOrigin::local(), {fw::require_glob("bench")}, {}, std::nullopt}});
    }
    return fw::CommandAccessTable(std::move(allowed), {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: channel_bench PAGE.html [CALLS_PER_KIND]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    std::string page_text = page.str();
    const std::string calls = argc > 2 ? argv[2] : "50000";

    fw::AppDescription description;
    description.product_name = "channel-bench";
    description.version = "1.0.0";
    description.identifier = "bench.fw.channel";
    description.pages.emplace("/index.html", fw::EmbeddedPage{page_text, "text/html"});
    description.access_table = table();

    int status = 1;
    auto handler = [&status](fw::Invoke& call) {
        if (call.command() == "bench_noop") {
            call.resolve(nullptr);
            return true;
        }
        if (call.command() == "bench_report") {
            const fw::Json& r = call.args().payload().json();
            double channel = r.value("channel_us", 0.0);
            double bare = r.value("bare_us", 0.0);
            std::printf("calls per kind: %d (batches of %d)\n", r.value("calls", 0), r.value("batch", 0));
            std::printf("channel round trip, median: %.1f us\n", channel);
            std::printf("bare round trip, median:    %.1f us\n", bare);
            std::printf("channel / bare: %.3f (goal <= 1.2)\n", bare > 0 ? channel / bare : 0.0);
            std::fflush(stdout);
            status = bare > 0 ? 0 : 1;
            call.resolve(nullptr);
            call.app().exit(status);
            return true;
        }
        return false;
    };
    fw::Application app(std::move(description), handler, [&calls](fw::Application& app) -> fw::Result<void> {
        auto window = fw::WindowBuilder(app, "bench", fw::PageTarget::app("index.html?calls=" + calls))
                          .title("channel bench")
                          .inner_size(400, 300)
                          .visible(true)
                          .build();
        if (!window) return fw::fail(window.error());
        // The bare handler lives in the same web view; its page is loaded after set-up returns.
        return window->with_webview([](WebKitWebView* view) {
            WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
            g_signal_connect(manager, "script-message-with-reply-received::bench_bare", G_CALLBACK(answer_bare),
                             nullptr);
            webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBareHandler, nullptr);
        });
    });
    if (auto built = app.build(); !built) {
        std::fprintf(stderr, "channel_bench: %s\n", built.error().c_str());
        return 1;
    }
    return app.run();
}
