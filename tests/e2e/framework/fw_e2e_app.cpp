// A small application on the framework for its end-to-end tests: one window on a given page, a
// handful of commands that exercise the channel, and reports printed on standard output as
// "REPORT <json>" lines for the test driver.
//
//   fw_e2e_app --page URL|app:PATH [--local-page FILE] [--init FILE] [--allow-origin PATTERN]...
//              [--navigate-after MS --navigate-to URL]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <fw/app.h>
#include <fw/args.h>
#include <fw/invoke.h>
#include <fw/window.h>

namespace {

struct Options {
    std::string page;
    std::string local_page;
    std::string init_script;
    std::vector<std::string> origins;
    bool maximized = false;
    // A navigation of window "fw-main" that the native side starts from a worker, MS after set-up.
    std::uint64_t navigate_after_ms = 0;
    std::string navigate_to;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fw_e2e_app: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void print_report(const fw::Json& value) {
    std::string line = "REPORT " + value.dump(-1, ' ', false, fw::Json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Every command of this program, for the access table: `fw_report` from every window, the others
// only from windows labelled "fw-*", `fw_local_only` only from local pages.
fw::CommandAccessTable access_table(const Options& options) {
    auto rules = [&](const char* glob, bool remote) {
        std::vector<fw::AccessRule> list;
        list.push_back({fw::CallerOrigin::local(), {fw::require_glob(glob)}, {}, std::nullopt});
        if (remote) {
            for (const auto& origin : options.origins) {
                list.push_back({fw::CallerOrigin::remote(fw::require_pattern(origin)), {fw::require_glob(glob)}, {},
                                std::nullopt});
            }
        }
        return list;
    };
    fw::CommandAccessTable::RuleMap allowed;
    for (const char* key :
         {"fw_noop", "fw_later", "fw_twice", "fw_race", "fw_drop", "fw_unhandled", "fw_emit", "fw_worker_window",
          "fw_open", "fw_done", "fw_probe", "fw_end_then_use", "fw_decorate", "fw_echo", "fw_clear", "fw_close", "fw_bytes", "fw_clear_and_go", "fw_window_ops", "plugin:app|name", "plugin:app|framework_version", "plugin:event|emit",
          "plugin:event|listen", "plugin:event|unlisten", "plugin:menu|new", "plugin:path|join", "plugin:tray|new",
          "plugin:window|get_all_windows", "plugin:window|is_decorated", "plugin:window|monitor_from_point",
          "plugin:window|title"}) {
        allowed.emplace(key, rules("fw-*", true));
    }
    allowed.emplace("fw_report", rules("*", true));
    allowed.emplace("fw_local_only", rules("fw-*", false));
    return fw::CommandAccessTable(std::move(allowed), {});
}

bool handle(fw::Invoke& call) {
    const std::string& name = call.command();
    fw::Application& app = call.app();
    if (name == "fw_report") {
        print_report(call.args().payload().json());
        call.resolve(nullptr);
    } else if (name == "fw_probe") {
        // An admitted call, seen from the native side: the page's tag and the address it was
        // admitted by.
        print_report(fw::Json{{"test", "probe"}, {"tag", call.args().payload().json().value("tag", "")},
                              {"url", call.url()}});
        call.resolve(nullptr);
    } else if (name == "fw_noop" || name == "fw_local_only") {
        call.resolve(nullptr);
    } else if (name == "fw_bytes") {
        // What arrived of a raw byte body: its size, the sum of its bytes and its first bytes.
        const fw::Payload& payload = call.args().payload();
        std::uint64_t sum = 0;
        fw::Json head = fw::Json::array();
        for (std::uint8_t b : payload.bytes()) {
            sum += b;
            if (head.size() < 8) head.push_back(b);
        }
        call.resolve(fw::Json{{"is_bytes", payload.is_bytes()}, {"size", payload.bytes().size()}, {"sum", sum},
                              {"head", head}});
    } else if (name == "fw_echo") {
        call.resolve(call.args().payload().json());
    } else if (name == "fw_later") {
        // Answered from the blocking pool after a pause, long after the handler has returned.
        auto ms = call.args().optional_u64("ms");
        if (!ms) {
            call.reject(ms.error());
            return true;
        }
        app.spawn_blocking([call, ms = ms->value_or(100)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            call.resolve(fw::Json{{"late", true}, {"on_main", call.app().on_main_thread()}});
        });
    } else if (name == "fw_twice") {
        call.resolve("first");
        call.resolve("second");
        call.reject("third");
    } else if (name == "fw_race") {
        // Eight workers race to settle the one call.
        for (int i = 0; i < 8; ++i) {
            app.spawn([responder = call.responder(), i] { responder.resolve(i); });
        }
    } else if (name == "fw_drop") {
        // Handled, never answered: the framework rejects it when the last responder goes.
    } else if (name == "fw_unhandled") {
        return false;
    } else if (name == "fw_emit") {
        auto event = call.args().text("event");
        if (!event) {
            call.reject(event.error());
            return true;
        }
        fw::Json payload = call.args().payload().json().value("payload", fw::Json());
        app.spawn([call, event = *event, payload] {
            call.app().emit(event, payload);
            call.resolve(nullptr);
        });
    } else if (name == "fw_worker_window") {
        // Window operations from a worker hop to the main thread and wait there.
        app.spawn_blocking([call] {
            auto window = call.window();
            if (!window) return call.reject(window.error());
            auto url = window->current_url();
            if (!url) return call.reject(url.error());
            std::string title;
            auto ran = window->with_webview([&](WebKitWebView*) { title = window->label(); });
            if (!ran) return call.reject(ran.error());
            call.resolve(fw::Json{{"url", *url}, {"label", title}});
        });
    } else if (name == "fw_open") {
        auto label = call.args().text("label");
        if (!label) return call.reject(label.error()), true;
        auto url = call.args().text("url");
        if (!url) return call.reject(url.error()), true;
        auto parsed = whatwg::Url::parse(*url);
        if (!parsed) return call.reject("bad url"), true;
        auto init = call.args().optional_text("init");
        if (!init) return call.reject(init.error()), true;
        app.spawn_blocking([call, label = *label, parsed = *parsed, init = init->value_or("")] {
            auto built = fw::WindowBuilder(call.app(), label, fw::PageTarget::remote(parsed))
                             .title(label)
                             .inner_size(400, 300)
                             .initialization_script(init)
                             .build();
            if (!built) return call.reject(built.error());
            call.resolve(nullptr);
        });
    } else if (name == "fw_decorate") {
        // Decorations on or off, from a worker.
        auto decorated = call.args().payload().json().value("decorated", true);
        app.spawn_blocking([call, decorated] {
            auto window = call.window();
            if (!window) return call.reject(window.error());
            auto done = window->set_decorations(decorated);
            if (!done) return call.reject(done.error());
            call.resolve(nullptr);
        });
    } else if (name == "fw_clear") {
        app.spawn_blocking([call] {
            auto window = call.window();
            if (!window) return call.reject(window.error());
            auto cleared = window->clear_all_browsing_data();
            if (!cleared) return call.reject(cleared.error());
            call.resolve(nullptr);
        });
    } else if (name == "fw_clear_and_go") {
        // On the main thread, as a focus listener would: clear, then navigate at once.
        auto url = call.args().text("url");
        if (!url) return call.reject(url.error()), true;
        auto parsed = whatwg::Url::parse(*url);
        auto window = call.window();
        if (!parsed || !window) return call.reject("bad call"), true;
        auto cleared = window->clear_all_browsing_data();
        auto went = window->navigate(*parsed);
        if (!cleared || !went) return call.reject(!cleared ? cleared.error() : went.error()), true;
        call.resolve(nullptr);
    } else if (name == "fw_window_ops") {
        // The window commands' "size" sequence, from a worker.
        auto width = call.args().optional_f64("width");
        auto height = call.args().optional_f64("height");
        if (!width || !height || !*width || !*height) return call.reject("width and height wanted"), true;
        app.spawn_blocking([call, w = **width, h = **height] {
            auto window = call.window();
            if (!window) return call.reject(window.error());
            for (auto step : {window->set_fullscreen(false), window->unmaximize(), window->set_inner_size(w, h)}) {
                if (!step) return call.reject(step.error());
            }
            // At once: the window is centred at its new size, which GTK has not applied yet.
            if (auto centred = window->center(); !centred) return call.reject(centred.error());
            call.resolve(nullptr);
        });
    } else if (name == "fw_close") {
        // Closing the last window ends the main loop with status 0.
        app.spawn([call] {
            call.resolve(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (auto window = call.window(); window) (void)window->close();
        });
    } else if (name == "fw_end_then_use") {
        // A worker ends the loop with status 3, then, once it has ended, asks for a window
        // operation and for another exit, as a task still running at shut-down would.
        call.resolve(nullptr);
        app.spawn_blocking([call] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            call.app().exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            auto window = call.window();
            auto resized = window ? window->set_inner_size(300, 200) : fw::Result<void>(fw::fail(window.error()));
            print_report(fw::Json{{"test", "after-end"}, {"error", resized ? fw::Json() : fw::Json(resized.error())}});
            call.app().exit(9);
            print_report(fw::Json{{"test", "exit-after-end"}});
        });
    } else if (name == "fw_done") {
        auto code = call.args().optional_u64("code");
        call.resolve(nullptr);
        int status = code && *code ? static_cast<int>(**code) : 0;
        // Exit from a worker, after the reply has had time to go out.
        app.spawn([&app, status] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            app.exit(status);
        });
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--maximized") {
            options.maximized = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "fw_e2e_app: %s wants a value\n", flag.c_str());
            return 2;
        }
        std::string value = argv[i + 1];
        if (flag == "--page") options.page = value;
        else if (flag == "--local-page") options.local_page = read_file(value);
        else if (flag == "--init") options.init_script = read_file(value);
        else if (flag == "--allow-origin") options.origins.push_back(value);
        else if (flag == "--navigate-after") options.navigate_after_ms = std::stoull(value);
        else if (flag == "--navigate-to") options.navigate_to = value;
        else {
            std::fprintf(stderr, "fw_e2e_app: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    fw::AppDescription description;
    description.product_name = "fw-e2e";
    description.version = "0.1.0";
    description.identifier = "test.fw.e2e";
    if (!options.local_page.empty()) {
        description.pages.emplace("/index.html", fw::EmbeddedPage{options.local_page, "text/html"});
    }
    description.access_table = access_table(options);

    fw::Application app(std::move(description), handle, [&options](fw::Application& app) -> fw::Result<void> {
        std::optional<fw::PageTarget> target;
        if (options.page.starts_with("app:")) {
            target = fw::PageTarget::app(options.page.substr(4));
        } else {
            auto url = whatwg::Url::parse(options.page);
            if (!url) return fw::fail("bad page address");
            target = fw::PageTarget::remote(*url);
        }
        auto window = fw::WindowBuilder(app, "fw-main", *target)
                          .title("fw e2e")
                          .inner_size(640, 480)
                          .min_inner_size(333, 222)
                          .maximized(options.maximized)
                          .initialization_script(options.init_script)
                          .build();
        if (!window) return fw::fail(window.error());
        if (!options.navigate_to.empty()) {
            auto to = whatwg::Url::parse(options.navigate_to);
            if (!to) return fw::fail("bad navigation address");
            app.spawn_blocking([window = *window, to = *to, ms = options.navigate_after_ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                auto went = window.navigate(to);
                print_report(fw::Json{{"test", "navigate"}, {"error", went ? fw::Json() : fw::Json(went.error())}});
            });
        }
        return {};
    });
    if (auto built = app.build(); !built) {
        std::fprintf(stderr, "fw_e2e_app: %s\n", built.error().c_str());
        return 1;
    }
    int status = app.run();
    // Tasks still running at shut-down get time to show how they fare.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return status;
}
