// Starting the store's child processes: without a shell, by name through PATH or by absolute
// path, with the shell's own standard input, output and error.
#pragma once

#include <string>
#include <vector>

#include <fw/json.h>

namespace pelun {

// Starts argv and waits for it to end. Its exit code, or -1 when a signal ended it; the system
// error's text when it cannot be started.
fw::Result<int> run_and_wait(const std::vector<std::string>& argv);

// Starts argv and returns at once; GLib's child watch reaps it when it ends. The system error's
// text when it cannot be started.
fw::Result<void> start_detached(const std::vector<std::string>& argv);

}  // namespace pelun
