// The cost of admitting one page call with the shell's resolved table. The goal is under 1 µs a
// call. The cases cover what the channel meets: a remote page of each pattern (the address parsed
// per call, or once by the channel and passed in), a local page, and the refusals.
//
// Run: build/bench/access/access_admission_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <string>

#include <fw/access_table.h>
#include <pelun/permissions.h>
#include <whatwg/url.h>

namespace {

const fw::CommandAccessTable& table() {
    static const fw::CommandAccessTable instance = pelun::command_access_table();
    return instance;
}

void admit(benchmark::State& state, std::string_view key, std::string_view url, std::string_view window,
           bool local, bool expect) {
    const fw::CommandAccessTable& t = table();
    const fw::Caller caller{.key = key, .local = local, .url = url, .window_label = window, .webview_label = window};
    if (t.admit(caller).has_value() != expect) {
        state.SkipWithError("unexpected admission result");
        return;
    }
    for (auto _ : state) {
        auto result = t.admit(caller);
        benchmark::DoNotOptimize(result);
    }
}

void admit_parsed(benchmark::State& state, std::string_view key, std::string_view url) {
    const fw::CommandAccessTable& t = table();
    const auto parsed = whatwg::Url::parse(url);
    const fw::Caller caller{.key = key, .local = false, .url = url, .window_label = "main", .webview_label = "main",
                            .parsed_url = &*parsed};
    if (!t.admit(caller)) {
        state.SkipWithError("unexpected refusal");
        return;
    }
    for (auto _ : state) {
        auto result = t.admit(caller);
        benchmark::DoNotOptimize(result);
    }
}

constexpr char kPanel[] = "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15";

BENCHMARK_CAPTURE(admit, remote_panel_app_ready, "pelun_app_ready", kPanel, "main", false, true);
BENCHMARK_CAPTURE(admit, remote_panel_framework_key, "plugin:window|title", kPanel, "main", false, true);
BENCHMARK_CAPTURE(admit, remote_second_host, "tts_speak", "https://pelun.app/store", "main", false, true);
BENCHMARK_CAPTURE(admit, remote_subdomain, "tts_speak", "https://a.b.pelun.io/x?y#z", "private-1", false, true);
BENCHMARK_CAPTURE(admit, local_page, "pelun_window_ctl", "app://localhost/index.html", "pelun-battle-2", true, true);
BENCHMARK_CAPTURE(admit, refused_foreign_host, "tts_speak", "https://evil.example/page", "main", false, false);
BENCHMARK_CAPTURE(admit, refused_window_label, "tts_speak", kPanel, "pelun-game", false, false);
BENCHMARK_CAPTURE(admit, refused_unknown_key, "pelun_nope", kPanel, "main", false, false);
BENCHMARK_CAPTURE(admit_parsed, remote_panel_preparsed, "pelun_app_ready", kPanel);

}  // namespace

BENCHMARK_MAIN();
