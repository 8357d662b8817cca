// The `event` command set: a page's listeners (listen, unlisten) and the events it sends to every
// page or to one window (emit, emit_to).
#include <climits>

#include "core_commands.h"

namespace fw {
namespace {

// Passes on the error of a missing or mistyped argument and also refuses an empty name, so the
// handlers below never store or send an event without a name.
Result<std::string> event_name(const Invoke& i) {
    auto name = i.args().text("event");
    if (name && name->empty()) {
        return fail(Args::error("event", i.command(), "the event name is empty"));
    }
    return name;
}

Reply event_listen(const Invoke& i, Window::Shared& caller) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    auto id = i.args().optional_u64("handler");
    if (!id) return fail(id.error());
    if (!*id) return fail(i.args().missing_key("handler"));
    // Ids are stored signed: 9223372036854775807 is the largest accepted, and one more would turn
    // negative in the cast.
    if (**id > static_cast<std::uint64_t>(INT64_MAX)) {
        return fail(Args::error("handler", i.command(), "invalid value: the listener id is too large"));
    }
    // The page picks the id itself and gets the same number back, which it later passes to
    // unlisten as `eventId`.
    caller.listeners[*name].insert(static_cast<std::int64_t>(**id));
    return Json(**id);
}

Reply event_unlisten(const Invoke& i, Window::Shared& caller) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    auto id = i.args().optional_u64("eventId");
    if (!id) return fail(id.error());
    if (!*id) return fail(i.args().missing_key("eventId"));
    if (auto it = caller.listeners.find(*name); it != caller.listeners.end()) {
        // An id above the signed range turns negative here and matches nothing, since listen
        // stores no negative ids. Unknown names and ids still answer null, as a success.
        it->second.erase(static_cast<std::int64_t>(**id));
        // Dropping the emptied entry keeps names without listeners out of the map.
        if (it->second.empty()) caller.listeners.erase(it);
    }
    return Json(nullptr);
}

// A call without a payload, or with arguments that are not an object, sends null instead of
// failing.
Json event_payload(const Invoke& i) {
    const Json& all = payload_json(i);
    if (all.is_object()) {
        if (auto it = all.find("payload"); it != all.end()) return *it;
    }
    return Json(nullptr);
}

Reply event_emit(const Invoke& i, Window::Shared&) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    i.app().emit(*name, event_payload(i));
    return Json(nullptr);
}

Reply event_emit_to(const Invoke& i, Window::Shared&) {
    auto name = event_name(i);
    if (!name) return fail(name.error());
    // The target is a window label, given as a text or as an object holding `label`.
    const Json& all = payload_json(i);
    // The contains check must come first, because indexing a const object with a missing key is
    // undefined.
    const Json* target = all.is_object() && all.contains("target") ? &all["target"] : nullptr;
    // Both "main" and {"label": "main"} lead to the text "main". An object without `label` stays
    // an object and is refused by the next check.
    if (target && target->is_object() && target->contains("label")) target = &(*target)["label"];
    if (!target || !target->is_string()) {
        return fail(Args::error("target", i.command(), "expected a window label"));
    }
    i.app().emit_to(target->get<std::string>(), *name, event_payload(i));
    return Json(nullptr);
}

}  // namespace

void add_event_commands(CoreCommandTable& table) {
    table.insert({
        {"plugin:event|emit", event_emit},
        {"plugin:event|emit_to", event_emit_to},
        {"plugin:event|listen", event_listen},
        {"plugin:event|unlisten", event_unlisten},
    });
}

}  // namespace fw
