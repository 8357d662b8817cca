// The window commands: the calling window's own size, frame and state, further windows of this
// process, and new instances of the program.
#pragma once

#include <fw/invoke.h>

namespace pelun {

// pelun_window_ctl {op, width?, height?}: acts on the calling window, from a task.
void window_ctl(fw::Invoke& call);
// pelun_open_window {url, width?, height?, label?, title?}: opens a window on the platform host,
// or raises the one of that label, from a task.
void open_window(fw::Invoke& call);
// pelun_open_app_window {url}: starts another instance of this program on the address.
void open_app_window(fw::Invoke& call);

}  // namespace pelun
