// The sign-out watch: notices a sign-out that any of the platform's shells made and sends window
// "main" back to its sign-in wall with its browsing data cleared.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace fw {
class Window;
}

namespace pelun {

// The "signed-out-at" value (milliseconds since the Unix epoch) this process last treated as
// handled. Written by the start-up hand-off, by the forget-here command and by the watch's checks;
// read only by the checks.
inline std::atomic<std::int64_t> last_seen_signout{0};

// Registers the focus check on window "main" and starts the detached watcher thread, each with its
// own window handle and its own copy of the start address. Call once, on the main thread, after the
// window and its web-view policy are in place and only when shared sign-in is on.
void start_signout_watch(const fw::Window& window, const std::string& start_address);

// Acts on a sign-out marker newer than the last one seen: clears the browsing data and loads the
// start address. Gives false once the window no longer answers (or refused the navigation), which
// ends the watcher thread.
bool check_signed_out_elsewhere(const fw::Window& window, const std::string& start_address);

}  // namespace pelun
