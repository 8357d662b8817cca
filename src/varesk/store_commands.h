// The store's commands after a download: install the package in the store slot, list the
// installed AppImages, start an installed program.
#pragma once

#include <filesystem>
#include <string>

#include <fw/invoke.h>
#include <fw/json.h>

namespace pelun {

// pelun_varesk_install {kind?}: hands the call to a task of the runtime, which takes the store
// slot's download and installs it on the blocking pool; answers the install result.
void spawn_varesk_install(fw::Invoke& call);
// pelun_varesk_installed {}: the AppImages of the Applications folder, read on the blocking pool.
void varesk_installed(fw::Invoke& call);
// pelun_varesk_launch {path}: starts an installed program without waiting for it; null.
void varesk_launch(fw::Invoke& call);

// Installs a complete download: {"exit": 0, "path": …} for an AppImage, {"exit": status} for a
// Debian package, or the failure's text. Blocks: call it on the blocking pool.
fw::Result<fw::Json> install_package(const std::filesystem::path& download, const std::string& kind);
// The installed list; empty when there is no home or no readable Applications folder.
fw::Json list_installed_apps();

}  // namespace pelun
