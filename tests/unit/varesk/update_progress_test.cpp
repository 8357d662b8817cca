/*
 * Checks the rounding and limits of download_percent, and the exact JSON text that
 * update_progress_payload makes from an update_progress result.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "varesk/update_progress.h"

namespace pelun {
namespace {

struct PercentCase {
    const char* label;
    std::uint64_t received;
    std::uint64_t total;
    std::int32_t percent;
};

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Halves round up: 199 of 200 is 99.5 and gives 100. A total of 0 gives -1 even when bytes have
// arrived. In the last row, multiplying the received count by 100 would not fit in 64 bits, so a
// plain product would give a wrong percentage.
const PercentCase kPercentCases[] = {
    {"one_of_three", 1, 3, 33},
    {"two_of_three", 2, 3, 67},
    {"one_of_two_hundred_rounds_half_up", 1, 200, 1},
    {"199_of_200_rounds_half_up", 199, 200, 100},
    {"one_of_a_thousand", 1, 1000, 0},
    {"nothing_yet", 0, 1000, 0},
    {"all_of_it", 1000, 1000, 100},
    {"past_the_total", 5000, 1000, 100},
    {"far_past_the_total", kMax, 1, 100},
    {"total_unknown", 1000, 0, -1},
    {"total_unknown_and_nothing_yet", 0, 0, -1},
    {"largest_counts", kMax / 2, kMax, 50},
};

class DownloadPercent : public testing::TestWithParam<PercentCase> {};

TEST_P(DownloadPercent, RoundsAndCaps) {
    const PercentCase& c = GetParam();
    EXPECT_EQ(download_percent(c.received, c.total), c.percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadPercent, testing::ValuesIn(kPercentCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UpdateProgressPayload, KeepsItsKeyOrder) {
    // Comparing the dumped text, not the JSON values, makes the key order count. The second
    // payload also shows that the largest count is written in full as an integer.
    EXPECT_EQ(update_progress_payload(update_progress(1, 3)).dump(), R"({"received":1,"total":3,"percent":33})");
    EXPECT_EQ(update_progress_payload(update_progress(kMax, 0)).dump(),
              R"({"received":18446744073709551615,"total":0,"percent":-1})");
}

}  // namespace
}  // namespace pelun
