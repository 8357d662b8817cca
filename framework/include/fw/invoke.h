// One page call as the application's command handler sees it, and the responder that settles it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <fw/json.h>

namespace fw {

class Application;
class Args;
class Window;

// The outcome of a call: the value that resolves the page's promise or the text that rejects it.
using Reply = Result<Json>;

// The framework's texts that a page can receive.
inline constexpr char kNotAWindow[] = "the calling web view is not a window";
inline constexpr char kDroppedReply[] = "the command ended without a reply";

// Delivers exactly one reply. The first settle wins and later ones are ignored; a slot destroyed
// unsettled delivers kDroppedReply. `deliver` runs on the thread that settles (the channel's deliver
// hops to the main thread itself).
class ReplyOnce {
public:
    explicit ReplyOnce(std::function<void(Reply)> deliver) : deliver_(std::move(deliver)) {}
    ~ReplyOnce();
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;

    // True when this call settled the slot.
    bool settle(Reply reply);
    bool settled() const { return settled_.load(std::memory_order_acquire); }

private:
    std::function<void(Reply)> deliver_;
    std::atomic<bool> settled_{false};
};

// A copyable, thread-safe handle that settles one call. Keep a copy in a task to answer later.
class Responder {
public:
    explicit Responder(std::shared_ptr<ReplyOnce> slot) : slot_(std::move(slot)) {}

    void resolve(Json value) const { slot_->settle(std::move(value)); }
    void reject(std::string text) const { slot_->settle(fail(std::move(text))); }
    void settle(Reply reply) const { slot_->settle(std::move(reply)); }
    bool settled() const { return slot_->settled(); }

private:
    std::shared_ptr<ReplyOnce> slot_;
};

// A page call. Copyable and cheap to copy (the arguments are shared, never copied); every member
// may be used from any thread.
class Invoke {
public:
    struct Call;
    Invoke(std::shared_ptr<const Call> call, Responder responder)
        : call_(std::move(call)), responder_(std::move(responder)) {}

    const std::string& command() const;
    const Args& args() const;
    // The window whose web view made the call.
    Result<Window> window() const;
    // The address of the page that made the call, by which the access table admitted it: the
    // page committed in the calling web view when the call arrived.
    const std::string& url() const;
    Application& app() const;

    Responder responder() const { return responder_; }
    void resolve(Json value) const { responder_.resolve(std::move(value)); }
    void reject(std::string text) const { responder_.reject(std::move(text)); }

private:
    std::shared_ptr<const Call> call_;
    Responder responder_;
};

}  // namespace fw
