/*
 * Runs task bodies through settle_from_blocking_task and reads the single reply that reaches the
 * responder. A returned reply, success or failure, passes through unchanged, while an exception
 * becomes an error that starts with the caller's text.
 */
#include "varesk/blocking_edge.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace pelun {
namespace {

// A responder whose one reply the test reads.
struct Captured {
    // Shared with the callback, so the test sees what it stores. It must be declared before the
    // responder, whose lambda copies it during initialisation.
    std::shared_ptr<std::optional<fw::Reply>> reply = std::make_shared<std::optional<fw::Reply>>();
    fw::Responder responder{std::make_shared<fw::ReplyOnce>([reply = reply](fw::Reply r) { *reply = std::move(r); })};
};

TEST(BlockingTaskEdgeTest, AnswersTheBodysOutcomeOrItsOwnTextWhenTheBodyThrows) {
    Captured value;
    settle_from_blocking_task(value.responder, "the list task failed", [] { return fw::Reply(fw::Json::array()); });
    ASSERT_TRUE(value.reply->has_value());
    EXPECT_EQ(**value.reply, fw::Json::array());

    Captured failure;
    settle_from_blocking_task(failure.responder, "the install task failed",
                              [] { return fw::Reply(fw::fail("no home")); });
    EXPECT_EQ(failure.reply->value().error(), "no home");

    Captured thrown;
    settle_from_blocking_task(thrown.responder, "the install task failed", []() -> fw::Reply {
        throw std::runtime_error("copy went wrong");
    });
    EXPECT_EQ(thrown.reply->value().error(), "the install task failed: copy went wrong");

    Captured odd;
    // An int has no message to append, so the reply is the caller's text alone.
    settle_from_blocking_task(odd.responder, "the list task failed", []() -> fw::Reply { throw 7; });
    EXPECT_EQ(odd.reply->value().error(), "the list task failed");
}

}  // namespace
}  // namespace pelun
