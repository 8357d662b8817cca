// The set-up step: turns the built application into the running shell with window "main".
#pragma once

#include <string>

#include <fw/app.h>

namespace pelun {

// Registers the two download slots, lets the start-up hand-off choose the first address, opens
// window "main" there with the page script behind its preamble, installs the web view's media and
// permission policy and, when shared sign-in is on, starts the sign-out watch. Called
// once by the framework on the main thread when the loop starts; fails only when the window
// cannot be built.
fw::Result<void> setup_main_window(fw::Application& app, std::string title,
                                   const std::string& start_address);

}  // namespace pelun
