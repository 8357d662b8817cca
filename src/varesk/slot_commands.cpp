#include "slot_commands.h"

#include <cstdio>
#include <cstdlib>

#include <fw/app.h>
#include <fw/args.h>

#include "slots.h"
#include "update_progress.h"

namespace pelun {
namespace {

// The chunk text, read where the channel put it. A chunk is a few megabytes of text; reading it
// with Args::text would copy it once more.
fw::Result<const std::string*> chunk_text(const fw::Args& args) {
    const fw::Payload& payload = args.payload();
    if (!payload.is_bytes() && payload.json().is_object()) {
        const auto data = payload.json().find("data");
        if (data != payload.json().end() && data->is_string()) return &data->get_ref<const std::string&>();
    }
    // Every other case is an argument error, in the framework's words.
    fw::Result<std::string> text = args.text("data");
    return fw::fail(text ? args.missing_key("data") : text.error());
}

template <class Slot>
void begin(fw::Invoke& call) {
    const fw::Args& args = call.args();
    auto filename = args.text("filename");
    if (!filename) return call.reject(filename.error());
    auto total = args.optional_u64("total");
    if (!total) return call.reject(total.error());
    auto path = begin_download(slot_access(registered_slot<Slot>(call.app())), *filename, *total);
    if (!path) return call.reject(path.error());
    call.resolve(*path);
}

template <class Slot>
fw::Result<ChunkWritten> chunk(fw::Invoke& call) {
    auto data = chunk_text(call.args());
    if (!data) return fw::fail(data.error());
    return append_chunk(slot_access(registered_slot<Slot>(call.app())), **data);
}

}  // namespace

template <class Slot>
Slot& registered_slot(fw::Application& app) {
    Slot* slot = app.state<Slot>();
    if (slot == nullptr) {
        std::fprintf(stderr, "a download slot was used before it was registered\n");
        std::abort();
    }
    return *slot;
}

template UpdateSlot& registered_slot<UpdateSlot>(fw::Application&);
template StoreSlot& registered_slot<StoreSlot>(fw::Application&);

void update_progress_emit(fw::Application& app, const UpdateProgress& progress) {
    app.emit(kUpdateProgressEvent, update_progress_payload(progress));
}

void update_begin(fw::Invoke& call) { begin<UpdateSlot>(call); }
void varesk_begin(fw::Invoke& call) { begin<StoreSlot>(call); }

void update_chunk(fw::Invoke& call) {
    auto written = chunk<UpdateSlot>(call);
    if (!written) return call.reject(written.error());
    update_progress_emit(call.app(), update_progress(written->received, written->total));
    call.resolve(written->received);
}

void varesk_chunk(fw::Invoke& call) {
    auto written = chunk<StoreSlot>(call);
    if (!written) return call.reject(written.error());
    call.resolve(written->received);
}

void varesk_cancel(fw::Invoke& call) {
    cancel_download(slot_access(registered_slot<StoreSlot>(call.app())));
    call.resolve(nullptr);
}

}  // namespace pelun
