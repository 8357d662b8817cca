// Child processes of the shell's commands: started by name through the search path (or by a
// path), never through a shell, with each standard stream inherited or sent to the null device.
#pragma once

#include <string>
#include <vector>

#include <fw/json.h>

namespace pelun {

// Standard output and error of a child.
enum class ChildOutput { inherit, silence };

// Runs the program to its end. True when it started and exited with status 0. Standard input is
// inherited.
bool run_and_wait(const std::vector<std::string>& argv, ChildOutput output);

// Runs the program to its end and gives its exit status, or -1 when a signal ended it. A failure
// to start is the operating system's error text, as for start_detached.
fw::Result<int> run_for_exit_status(const std::vector<std::string>& argv, ChildOutput output);

// Starts the program and leaves it running: nothing waits for it here, and GLib's child watch
// reaps it when it ends, so no zombie is left behind. Standard input is inherited. A failure to
// start is the operating system's error text ("No such file or directory (os error 2)").
fw::Result<void> start_detached(const std::vector<std::string>& argv, ChildOutput output);

}  // namespace pelun
