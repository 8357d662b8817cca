// Hops between threads: a closure posted to a GLib main context runs on the thread that owns it.
//
// The framework's main thread acquires the default main context when the application is built and
// keeps it for the life of the process, so "owner of the main context" and "main thread" are the
// same thing: a call made on that thread runs inline, a call from any other thread is queued.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include <glib.h>

#include <fw/json.h>

namespace fw {

// The text of an operation whose closure was dropped without running (its context was closed).
inline constexpr char kAbandonedCall[] = "the operation was abandoned: the main loop has ended";

// Runs `fn` on the thread that owns `context`: at once when the caller owns it, otherwise from an
// idle source at default priority. The closure is freed by the source's destroy notify, also when it
// never runs. Returns false, with `fn` freed unrun, when the context has been closed.
bool post_to(GMainContext* context, std::function<void()> fn);

// Closes a context whose loop has ended for good; call on its owner thread. Closures queued and
// not yet run are freed unrun, and later posts are refused, so nobody waits on them.
void close_context(GMainContext* context);

// Runs `fn` on the owner of `context` and waits for its result. On the owner it runs inline, so a
// call from the main thread never waits on itself. A closure that is dropped unrun gives
// kAbandonedCall.
template <class T>
Result<T> call_on(GMainContext* context, std::function<Result<T>()> fn) {
    if (g_main_context_is_owner(context)) {
        return fn();
    }
    // The promise lives in a holder whose destructor answers kAbandonedCall when the closure is
    // destroyed without having run; a promise is answered at most once.
    struct Holder {
        std::function<Result<T>()> fn;
        std::promise<Result<T>> promise;
        bool answered = false;
        ~Holder() {
            if (!answered) {
                promise.set_value(fail(kAbandonedCall));
            }
        }
    };
    auto holder = std::make_shared<Holder>();
    holder->fn = std::move(fn);
    std::future<Result<T>> future = holder->promise.get_future();
    (void)post_to(context, [holder]() mutable {
        holder->promise.set_value(holder->fn());
        holder->answered = true;
    });
    holder.reset();
    return future.get();
}

}  // namespace fw
