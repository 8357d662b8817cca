// The self-update: the finished update download is started as the installer and the shell ends
// shortly after, so that the installer can replace it.
#pragma once

#include <fw/invoke.h>

namespace pelun {

// {} → the installer's path. Runs on the main thread and answers before it returns; the shell
// exits with status 0 0.9 s after a successful start.
void update_install(fw::Invoke& call);

}  // namespace pelun
