// The single entry for the page's commands.
#pragma once

#include <fw/invoke.h>

namespace pelun {

// Runs the command the call names, or starts its task, and returns true; the outcome travels in
// the reply. Returns false, without replying, for a name the shell does not handle.
bool invoke_handler(fw::Invoke& call);

}  // namespace pelun
