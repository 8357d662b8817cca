// Cost of taking and giving back a free device lock: folder creation, mode change, exclusive
// create, pid write, close and delete.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "shared_signin/shared_folder.h"

namespace {

std::filesystem::path make_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/signin-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern) / "shared";
}

void BM_AcquireAndRelease(benchmark::State& state) {
    const auto folder = make_folder();
    for (auto _ : state) {
        auto lock = pelun::signin::acquire_device_lock(folder, pelun::signin::kLockTimeout);
        if (!lock) {
            state.SkipWithError("the lock was not taken");
            break;
        }
        pelun::signin::release_device_lock(*lock);
    }
    std::filesystem::remove_all(folder.parent_path());
}
BENCHMARK(BM_AcquireAndRelease);

void BM_ReadSignedOutAt(benchmark::State& state) {
    const auto folder = make_folder();
    std::filesystem::create_directories(folder);
    pelun::signin::write_signed_out_at(folder, 1700000000000);
    for (auto _ : state) benchmark::DoNotOptimize(pelun::signin::read_signed_out_at(folder));
    std::filesystem::remove_all(folder.parent_path());
}
BENCHMARK(BM_ReadSignedOutAt);

}  // namespace

BENCHMARK_MAIN();
