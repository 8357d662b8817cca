// Closures posted to a main context's owner thread, and the closing of a context whose loop has
// ended (see fw/main_context.h).
#include <fw/main_context.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace fw {
namespace {

// The closed contexts and the sources of the closures queued and not yet run, per context. The
// lock is held while a source is attached, so that closing never misses one.
struct Queues {
    std::mutex mutex;
    std::vector<GMainContext*> closed;
    std::vector<std::pair<GMainContext*, GSource*>> queued;
};

Queues& queues() {
    // Never destroyed: workers may post while the process ends.
    static Queues* all = new Queues();
    return *all;
}

struct Posted {
    std::function<void()> fn;
    GSource* source = nullptr;
};

gboolean run_closure(gpointer data) {
    static_cast<Posted*>(data)->fn();
    return G_SOURCE_REMOVE;
}

void free_closure(gpointer data) {
    auto* posted = static_cast<Posted*>(data);
    {
        Queues& all = queues();
        std::lock_guard lock(all.mutex);
        std::erase_if(all.queued, [posted](const auto& entry) { return entry.second == posted->source; });
    }
    delete posted;
}

bool is_closed(const Queues& all, GMainContext* context) {
    return std::find(all.closed.begin(), all.closed.end(), context) != all.closed.end();
}

}  // namespace

bool post_to(GMainContext* context, std::function<void()> fn) {
    Queues& all = queues();
    std::unique_lock lock(all.mutex);
    if (is_closed(all, context)) {
        lock.unlock();
        return false;
    }
    // The owner runs the closure at once; a worker queues it. The framework's main thread holds
    // the default context for the life of the process, so a worker never becomes its owner.
    if (g_main_context_is_owner(context)) {
        lock.unlock();
        fn();
        return true;
    }
    auto* posted = new Posted{std::move(fn)};
    posted->source = g_idle_source_new();
    g_source_set_priority(posted->source, G_PRIORITY_DEFAULT);
    g_source_set_callback(posted->source, run_closure, posted, free_closure);
    all.queued.emplace_back(context, posted->source);
    g_source_attach(posted->source, context);
    // The context holds the source from here on.
    g_source_unref(posted->source);
    return true;
}

void close_context(GMainContext* context) {
    std::vector<GSource*> dropped;
    {
        Queues& all = queues();
        std::lock_guard lock(all.mutex);
        if (!is_closed(all, context)) {
            // Kept, so that no later context can come to the same address and be taken for it.
            all.closed.push_back(g_main_context_ref(context));
        }
        for (const auto& [owner, source] : all.queued) {
            if (owner == context) dropped.push_back(g_source_ref(source));
        }
    }
    // Destroying a source frees its closure unrun (a waiting call_on then answers kAbandonedCall).
    for (GSource* source : dropped) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

}  // namespace fw
