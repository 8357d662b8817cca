// decode_base64 alone, over a 2 MiB chunk of random bytes as the page sends it (one line of
// base64, about 2.7 MiB of text), and the same text broken into lines of 76 symbols, which takes
// the slow path around every line feed. Throughput is counted in bytes of text read.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "varesk/base64.h"

namespace {

constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

std::string encode(const std::vector<std::uint8_t>& bytes, std::size_t line) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 + 8);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) text += kAlphabet[(v >> shift) & 63];
        if (line != 0 && (i / 3 + 1) % (line / 4) == 0) text += '\n';
    }
    return text;
}

const std::string& chunk_text(std::size_t line) {
    static std::vector<std::uint8_t> bytes = [] {
        std::mt19937_64 random(42);
        std::vector<std::uint8_t> b(kChunkBytes);
        for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
        return b;
    }();
    static const std::string one_line = encode(bytes, 0);
    static const std::string lines = encode(bytes, 76);
    return line == 0 ? one_line : lines;
}

void decode(benchmark::State& state, std::size_t line) {
    const std::string& text = chunk_text(line);
    for (auto _ : state) {
        auto decoded = pelun::decode_base64(text);
        if (!decoded || decoded->size() < kChunkBytes - 3) state.SkipWithError("wrong decoding");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeBase64_OneLine(benchmark::State& state) { decode(state, 0); }
void BM_DecodeBase64_Lines76(benchmark::State& state) { decode(state, 76); }

BENCHMARK(BM_DecodeBase64_OneLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBase64_Lines76)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
