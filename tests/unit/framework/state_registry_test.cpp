/*
 * Checks that fw::StateRegistry holds one value for each type, looked up by that type, and that
 * the first one registered stays, also when threads race.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fw/app.h>

namespace {

struct Counter {
    int value = 0;
};
struct Name {
    std::string text;
};

TEST(StateRegistry, KeepsTheFirstValueOfEachType) {
    fw::StateRegistry registry;
    EXPECT_EQ(registry.get<Counter>(), nullptr);
    EXPECT_TRUE(registry.manage(Counter{1}));
    // A second value of a managed type is refused, not swapped in, so get still reads 1 below.
    EXPECT_FALSE(registry.manage(Counter{2}));
    EXPECT_TRUE(registry.manage(Name{"n"}));
    ASSERT_NE(registry.get<Counter>(), nullptr);
    EXPECT_EQ(registry.get<Counter>()->value, 1);
    EXPECT_EQ(registry.get<Name>()->text, "n");
}

TEST(StateRegistry, PointersStayValidAsMoreTypesArrive) {
    fw::StateRegistry registry;
    registry.manage(Counter{7});
    Counter* first = registry.get<Counter>();
    registry.manage(Name{"later"});
    registry.manage(std::vector<int>{1, 2});
    // Callers may keep the pointer, so adding other types must not move the stored value.
    EXPECT_EQ(registry.get<Counter>(), first);
    EXPECT_EQ(first->value, 7);
}

TEST(StateRegistry, OneWinnerAmongThreadsRacingForAType) {
    fw::StateRegistry registry;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        // Sums the successes; 16 attempts have to add up to 1.
        threads.emplace_back([&, i] { taken += registry.manage(Counter{i}) ? 1 : 0; });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_NE(registry.get<Counter>(), nullptr);
}

}  // namespace
