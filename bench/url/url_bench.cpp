// Parses every conformance input (against its base, given as text, as `new URL(input, base)`
// takes it) and reports the time per URL. The data file is the first argument after the
// benchmark flags, or PELUN_URL_TESTDATA.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "whatwg/url.h"

namespace {

struct Input {
    std::string input;
    std::optional<std::string> base;
};

std::vector<Input>& inputs() {
    static std::vector<Input> all;
    return all;
}

// The inputs that parse: Node reports failure by throwing, which costs it much more than a
// result costs us, so the figure over these alone is reported too.
std::vector<Input>& parsing_inputs() {
    static std::vector<Input> some;
    return some;
}

bool load(const char* path) {
    std::ifstream file(path);
    if (!file) return false;
    for (const auto& item : nlohmann::json::parse(file)) {
        if (!item.is_object()) continue;
        Input in{item.at("input").get<std::string>(), std::nullopt};
        if (item.contains("base") && !item.at("base").is_null()) in.base = item.at("base").get<std::string>();
        inputs().push_back(std::move(in));
    }
    for (const Input& in : inputs()) {
        bool ok = in.base ? whatwg::Url::parse(in.input, std::string_view(*in.base)).has_value()
                          : whatwg::Url::parse(in.input).has_value();
        if (ok) parsing_inputs().push_back(in);
    }
    return !inputs().empty();
}

void parse_all(benchmark::State& state, const std::vector<Input>& list) {
    std::size_t total = 0;
    for (auto _ : state) {
        for (const Input& in : list) {
            std::optional<whatwg::Url> url =
                in.base ? whatwg::Url::parse(in.input, std::string_view(*in.base)) : whatwg::Url::parse(in.input);
            if (url) total += url->href_view().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
    state.counters["ns_per_url"] = benchmark::Counter(
        static_cast<double>(list.size()) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseConformanceInputs(benchmark::State& state) { parse_all(state, inputs()); }
void BM_ParseParsingInputs(benchmark::State& state) { parse_all(state, parsing_inputs()); }
BENCHMARK(BM_ParseConformanceInputs)->MinTime(1.0);
BENCHMARK(BM_ParseParsingInputs)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* path = argc > 1 ? argv[1] : std::getenv("PELUN_URL_TESTDATA");
    if (!path || !load(path)) {
        std::fprintf(stderr, "url_bench: cannot read the URL conformance data (give its path)\n");
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
