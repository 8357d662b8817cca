// The page commands of the download slots. Each runs to its end on the main thread and answers
// before it returns.
#pragma once

#include <fw/invoke.h>

namespace fw {
class Application;
}

namespace pelun {

struct UpdateProgress;

// {filename, total?} → the new download file's path.
void update_begin(fw::Invoke& call);
void varesk_begin(fw::Invoke& call);
// {data} → the bytes received so far; an update chunk also emits its progress.
void update_chunk(fw::Invoke& call);
void varesk_chunk(fw::Invoke& call);
// {} → null; the store slot is empty afterwards.
void varesk_cancel(fw::Invoke& call);

// Sends "pelun://update-progress" to every listener of every page.
void update_progress_emit(fw::Application& app, const UpdateProgress& progress);

// The slot of that type registered at set-up. Its absence is a broken invariant and ends the
// process.
template <class Slot>
Slot& registered_slot(fw::Application& app);

}  // namespace pelun
