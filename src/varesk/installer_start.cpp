#include "installer_start.h"

#include "installer_name.h"

namespace pelun {

InstallerStart installer_start(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (ends_with_ascii_lower(name, ".exe") || ends_with_ascii_lower(name, ".msi")) {
        return InstallerStart{.argv = {path.native(), "/S", "/UPDATE", "/R"}};
    }
    if (ends_with_ascii_lower(name, ".appimage")) {
        return InstallerStart{.argv = {path.native()}, .make_executable = true};
    }
    return InstallerStart{.argv = {"xdg-open", path.native()}};
}

}  // namespace pelun
