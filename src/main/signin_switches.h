#pragma once

namespace pelun {

// The two command-line switches. Each runs to completion before any toolkit or window
// exists, prints its one line and returns the process's exit status.
int run_signin_state_switch();
int run_signout_switch();

}  // namespace pelun
