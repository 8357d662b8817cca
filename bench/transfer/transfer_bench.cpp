// Whole transfers into the update slot from a page of the fake platform server, through the
// shell's own description, dispatcher and window "main" (tests/e2e/pages/bench/transfer.html).
//
//   transfer_bench throughput [MIB]
//       MIB (default 64) of random bytes in 2 MiB chunks through pelun_update_begin and
//       pelun_update_chunk, against the same base64 texts posted to a bare script-message
//       handler with reply that only answers; prints both throughputs and their ratio. A third
//       handler that also reads each text out of its message (as any native reader of the text
//       must, through JavaScriptCore's string conversion) shows how much of the difference that
//       reading is.
//   transfer_bench memory [MIB]
//       MIB (default 256) streamed the same way; prints this process's resident size when the
//       stream starts and its peak during the stream.
//
// Needs the hermetic test environment for the server and its host names. The download goes to
// $TMPDIR/pelun-update.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include <fw/app.h>
#include <fw/window.h>
#include <pelun/app_description.h>
#include <pelun/platform.h>

#include "main/dispatcher.h"
#include "main/main_window.h"

namespace {

constexpr unsigned kDeadlineSeconds = 600;

struct Run {
    fw::Application* app = nullptr;
    std::string mode;
    long rss_before_kb = 0;
    int status = 1;
};

void finish(Run& run, int status) {
    run.status = status;
    run.app->exit(status);
}

// A line "Name:   N kB" of /proc/self/status, in kB; 0 when it is missing.
long status_kb(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return 0;
}

// Resets the peak resident size (VmHWM) to the current one.
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

void reply_null(JSCValue* message, WebKitScriptMessageReply* reply) {
    JSCValue* value = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

gboolean answer_bare(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    reply_null(message, reply);
    return TRUE;
}

gboolean answer_after_reading(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer) {
    GBytes* text = jsc_value_to_string_as_bytes(message);
    g_bytes_unref(text);
    reply_null(message, reply);
    return TRUE;
}

gboolean on_mark(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    run.rss_before_kb = status_kb("VmRSS");
    if (!reset_peak()) std::fprintf(stderr, "transfer_bench: cannot reset the peak resident size\n");
    reply_null(message, reply);
    return TRUE;
}

void print_result(Run& run, const fw::Json& r) {
    if (r.contains("error")) {
        std::fprintf(stderr, "transfer_bench (%s): the page failed: %s\n", run.mode.c_str(),
                     r.value("error", std::string()).c_str());
        return finish(run, 1);
    }
    const double mib = r.value("mib", 0.0);
    if (run.mode == "memory") {
        const long peak = status_kb("VmHWM");
        const double grown = (peak - run.rss_before_kb) / 1024.0;
        std::printf("memory: %.0f MiB in %.2f s (%d progress events); resident %.1f MiB before, peak %.1f MiB "
                    "during: +%.1f MiB (goal <= 64)\n",
                    mib, r.value("seconds", 0.0), r.value("events", 0), run.rss_before_kb / 1024.0, peak / 1024.0,
                    grown);
        return finish(run, 0);
    }
    const double ours = mib / r.value("ours_s", 1.0);
    const double bare = mib / r.value("bare_s", 1.0);
    const double read = mib / r.value("read_s", 1.0);
    std::printf("throughput: %.0f MiB in 2 MiB chunks, median of %d rounds (%d progress events heard)\n", mib,
                r.value("rounds", 0), r.value("events", 0));
    std::printf("throughput: ours %.1f MiB/s, bare script messages %.1f MiB/s; ours / bare: %.3f (goal >= 0.8)\n",
                ours, bare, ours / bare);
    std::printf("throughput: bare messages whose text is read out %.1f MiB/s; ours / that: %.3f\n", read,
                ours / read);
    finish(run, 0);
}

gboolean on_result(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    reply_null(message, reply);
    char* text = jsc_value_to_string(message);
    fw::Json r = fw::Json::parse(text, nullptr, false);
    g_free(text);
    if (!r.is_object()) {
        std::fprintf(stderr, "transfer_bench: the page's result is not an object\n");
        finish(run, 1);
    } else {
        print_result(run, r);
    }
    return TRUE;
}

void on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    std::fprintf(stderr, "transfer_bench: the page did not load: %s (%s)\n",
                 error != nullptr ? error->message : "unknown error", uri);
    finish(*static_cast<Run*>(data), 1);
}

void connect_handler(WebKitUserContentManager* manager, const char* name, GCallback callback, gpointer data) {
    const std::string signal = std::string("script-message-with-reply-received::") + name;
    g_signal_connect(manager, signal.c_str(), callback, data);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, name, nullptr);
}

fw::Result<void> instrument(const fw::Window& window, Run& run) {
    return window.with_webview([&run](WebKitWebView* view) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
        connect_handler(manager, "bench_bare", G_CALLBACK(answer_bare), nullptr);
        connect_handler(manager, "bench_read", G_CALLBACK(answer_after_reading), nullptr);
        connect_handler(manager, "bench_mark", G_CALLBACK(on_mark), &run);
        connect_handler(manager, "bench_result", G_CALLBACK(on_result), &run);
        g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &run);
    });
}

gboolean on_deadline(gpointer data) {
    std::fprintf(stderr, "transfer_bench: no result from the page within %u s\n", kDeadlineSeconds);
    finish(*static_cast<Run*>(data), 1);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string mib = argc > 2 ? argv[2] : (mode == "memory" ? "256" : "64");
    if ((mode != "throughput" && mode != "memory") || mib.empty() || mib.size() > 5 ||
        mib.find_first_not_of("0123456789") != std::string::npos || std::stoul(mib) % 2 != 0 || std::stoul(mib) < 4) {
        std::fprintf(stderr, "usage: transfer_bench throughput|memory [MIB, even, at least 4]\n");
        return 2;
    }
    Run run{.mode = mode};
    const std::string address =
        std::string(pelun::platform::kServerOrigin) + "/bench/transfer.html?mode=" + mode + "&mib=" + mib;
    fw::Application app(pelun::generated_context(pelun::embedded_pages()), pelun::invoke_handler,
                        [&run, &address](fw::Application& app) -> fw::Result<void> {
                            if (auto set_up = pelun::setup_main_window(app, "transfer bench", address); !set_up)
                                return set_up;
                            std::optional<fw::Window> window = app.window("main");
                            if (!window) return fw::fail("window main is not open");
                            return instrument(*window, run);
                        });
    run.app = &app;
    if (auto built = app.build(); !built) {
        std::fprintf(stderr, "transfer_bench: %s\n", built.error().c_str());
        return 1;
    }
    g_timeout_add_seconds(kDeadlineSeconds, on_deadline, &run);
    const int code = app.run();
    return code != 0 ? code : run.status;
}
