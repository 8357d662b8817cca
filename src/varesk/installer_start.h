// How a downloaded update installer is started, chosen by its file name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelun {

struct InstallerStart {
    std::vector<std::string> argv;  // the program (a path, or a name found through PATH) first
    bool make_executable = false;   // give the file mode 0755 first
};

// By the file name's ending, in any letter case: ".exe" and ".msi" run the file itself with
// "/S", "/UPDATE", "/R"; ".appimage" runs it without arguments once it is executable; anything
// else (".deb" among them) is handed to xdg-open.
InstallerStart installer_start(const std::filesystem::path& path);

}  // namespace pelun
