#include <fw/main_context.h>

namespace fw {
namespace {

gboolean run_closure(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_closure(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to(GMainContext* context, std::function<void()> fn) {
    // Note: g_main_context_invoke_full runs the closure inline only on the context's owner; the
    // framework's main thread holds the default context for the life of the process, so a worker
    // never takes it over while the loop is idle.
    g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_closure,
                               new std::function<void()>(std::move(fn)), free_closure);
}

}  // namespace fw
