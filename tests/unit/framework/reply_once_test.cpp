/*
 * Checks that a request gets exactly one reply however many copies of its fw::Responder exist. The
 * copies share one fw::ReplyOnce, which passes the first resolve or reject to the sink; if none
 * comes, dropping the copies sends a rejection. The responders live in an inner scope, so a reply
 * sent on destruction is recorded before the test counts.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fw/invoke.h>

namespace {

// Records every delivery, so a test sees both how many and which replies went out.
struct Deliveries {
    // Guards replies, since the racing threads may call the sink.
    std::mutex mutex;
    std::vector<fw::Reply> replies;
    // The returned function keeps a pointer to this object, which must outlive the responders
    // built on it.
    std::function<void(fw::Reply)> sink() {
        return [this](fw::Reply r) {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(r));
        };
    }
};

TEST(Responder, FirstSettleWinsAndLaterOnesAreIgnored) {
    Deliveries out;
    {
        fw::Responder responder(std::make_shared<fw::ReplyOnce>(out.sink()));
        fw::Responder copy = responder;
        responder.resolve(fw::Json("first"));
        copy.reject("second");
        responder.resolve(fw::Json(3));
        EXPECT_TRUE(copy.settled());
    }
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0].value(), fw::Json("first"));
}

TEST(Responder, DroppedUnsettledRejectsOnce) {
    Deliveries out;
    {
        fw::Responder responder(std::make_shared<fw::ReplyOnce>(out.sink()));
        fw::Responder copy = responder;
    }
    ASSERT_EQ(out.replies.size(), 1u);
    ASSERT_FALSE(out.replies[0].has_value());
    EXPECT_EQ(out.replies[0].error(), fw::kDroppedReply);
}

TEST(Responder, ExactlyOneReplyWhenThreadsRace) {
    for (int round = 0; round < 50; ++round) {
        Deliveries out;
        {
            fw::Responder responder(std::make_shared<fw::ReplyOnce>(out.sink()));
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i) {
                // The responder is captured by value, so each thread settles through a copy of its
                // own.
                threads.emplace_back([responder, i] {
                    if (i % 2) responder.resolve(fw::Json(i));
                    else responder.reject("thread " + std::to_string(i));
                });
            }
            for (auto& t : threads) t.join();
        }
        ASSERT_EQ(out.replies.size(), 1u) << "round " << round;
    }
}

}  // namespace
