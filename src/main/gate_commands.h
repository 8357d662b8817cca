// The gate and ready commands: the page guard, and for the gate, showing the calling window.
#pragma once

#include <fw/invoke.h>

namespace pelun {

// pelun_gate_open and pelun_gate_show: null, after showing window "main".
void gate_show(fw::Invoke& call);
// pelun_app_ready: null when the caller is the application's own page.
void app_ready(fw::Invoke& call);

}  // namespace pelun
