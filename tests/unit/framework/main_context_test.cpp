/*
 * Checks how closures reach the thread that owns a GMainContext: fw::post_to hands one over
 * without waiting, while fw::call_on blocks its caller until there is an answer. The test thread
 * acquires the context and plays the owner, and worker threads play the callers. A closure queued
 * by a worker runs when the test iterates the context. The closing tests take the context away
 * with a call still queued and expect fw::kAbandonedCall as its answer.
 */
#include <thread>

#include <gtest/gtest.h>

#include <fw/main_context.h>

namespace {

// A context owned by the test thread, as the application's main thread owns the default one.
class OwnedContext : public testing::Test {
protected:
    void SetUp() override {
        context = g_main_context_new();
        // Acquiring makes this thread the owner, and the release in TearDown has to come from the
        // same thread.
        ASSERT_TRUE(g_main_context_acquire(context));
    }
    void TearDown() override {
        g_main_context_release(context);
        g_main_context_unref(context);
    }
    // Iterates the context until `done` holds (or a generous limit passes).
    template <class F>
    void iterate_until(F done) {
        // With 200 microseconds a round, the limit is at least two seconds. The iteration does not
        // block when nothing is ready, so done is checked again each round.
        for (int i = 0; i < 10000 && !done(); ++i) {
            g_main_context_iteration(context, FALSE);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    GMainContext* context = nullptr;
};

TEST_F(OwnedContext, PostFromTheOwnerRunsInline) {
    bool ran = false;
    fw::post_to(context, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(OwnedContext, PostFromAnotherThreadRunsOnTheOwner) {
    std::atomic<bool> ran{false};
    std::thread::id ran_on;
    std::thread worker([&] {
        fw::post_to(context, [&] {
            // Stored before the atomic flag, so a thread that sees ran as true also sees the id.
            ran_on = std::this_thread::get_id();
            ran = true;
        });
    });
    // The join comes before any iteration, which shows that post_to returned while its closure was
    // still waiting.
    worker.join();
    EXPECT_FALSE(ran.load()) << "ran on the poster instead of being queued";
    iterate_until([&] { return ran.load(); });
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(OwnedContext, CallOnWaitsForTheOwnersResult) {
    std::atomic<bool> finished{false};
    fw::Result<int> result = fw::fail("unset");
    std::thread::id ran_on;
    std::thread worker([&] {
        result = fw::call_on<int>(context, [&]() -> fw::Result<int> {
            ran_on = std::this_thread::get_id();
            return 42;
        });
        finished = true;
    });
    // Iterating has to come before the join: the worker sits in call_on until this thread runs its
    // closure, so joining first would block both.
    iterate_until([&] { return finished.load(); });
    worker.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(OwnedContext, CallOnFromTheOwnerDoesNotWaitOnItself) {
    auto result = fw::call_on<std::string>(context, []() -> fw::Result<std::string> { return fw::fail("inline"); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "inline");
}

TEST_F(OwnedContext, ClosingAnswersQueuedCallsAndRefusesLaterPosts) {
    std::atomic<bool> ran{false};
    fw::Result<void> queued;
    std::thread worker([&] { queued = fw::call_on<void>(context, [&]() -> fw::Result<void> { ran = true; return {}; }); });
    // This looks for a ready source without dispatching it, so the closure is known to be queued
    // and still unrun when the context closes.
    while (g_main_context_pending(context) == FALSE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fw::close_context(context);
    worker.join();
    ASSERT_FALSE(queued.has_value());
    EXPECT_EQ(queued.error(), fw::kAbandonedCall);

    // After closing, a worker's call answers at once and nothing is queued any more.
    fw::Result<void> late;
    std::thread late_worker([&] { late = fw::call_on<void>(context, [&]() -> fw::Result<void> { ran = true; return {}; }); });
    late_worker.join();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), fw::kAbandonedCall);
    // Starts as true so that the false expected below can come only from post_to.
    bool posted = true;
    std::thread poster([&] { posted = fw::post_to(context, [&] { ran = true; }); });
    poster.join();
    EXPECT_FALSE(posted);
    EXPECT_FALSE(g_main_context_pending(context));
    EXPECT_FALSE(ran.load());
}

TEST(CallOn, AbandonedClosureAnswersInsteadOfHanging) {
    // A context nobody iterates: destroying it drops the queued closure unrun.
    GMainContext* context = g_main_context_new();
    fw::Result<void> result;
    std::thread worker([&] { result = fw::call_on<void>(context, []() -> fw::Result<void> { return {}; }); });
    // Wait until the closure is queued, then drop the context with it.
    while (g_main_context_pending(context) == FALSE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This gives up the reference taken by g_main_context_new; the join can return once the worker
    // has been answered.
    g_main_context_unref(context);
    worker.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), fw::kAbandonedCall);
}

}  // namespace
