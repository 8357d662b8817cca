#include "signin/signin_outcome.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace pelun {
namespace {

TEST(SigninTaskEdgeTest, ATaskThatThrowsGivesWorker) {
    EXPECT_EQ(outcome_of_task([] { return SigninOutcome(true); }), SigninOutcome(true));
    EXPECT_EQ(outcome_of_task([] { return SigninOutcome(std::unexpected("busy")); }),
              SigninOutcome(std::unexpected("busy")));
    const auto throws_error = []() -> SigninOutcome { throw std::runtime_error("vault broke"); };
    const auto throws_memory = []() -> SigninOutcome { throw std::bad_alloc(); };
    const auto throws_other = []() -> SigninOutcome { throw 7; };
    EXPECT_EQ(outcome_of_task(throws_error), SigninOutcome(std::unexpected("worker")));
    EXPECT_EQ(outcome_of_task(throws_memory), SigninOutcome(std::unexpected("worker")));
    EXPECT_EQ(outcome_of_task(throws_other), SigninOutcome(std::unexpected("worker")));
}

}  // namespace
}  // namespace pelun
