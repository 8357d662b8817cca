/*
 * Checks the command line and the executable flag that installer_start derives from an installer's
 * path, one table row per test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varesk/installer_start.h"

namespace pelun {
namespace {

struct StartCase {
    // Serves as the test's name suffix, so it must be unique and without spaces or punctuation.
    const char* label;
    std::string path;
    std::vector<std::string> argv;
    bool make_executable;
};

// The suffix is matched without regard to letter case and in the last path component only:
// "/t/x.exe/update.deb" is handed to xdg-open despite its folder. A path that ends in a slash has
// no file name and goes the same way.
const StartCase kStartCases[] = {
    {"windows_installer_in_upper_case", "/t/pelun-update/Setup.EXE", {"/t/pelun-update/Setup.EXE", "/S", "/UPDATE", "/R"}, false},
    {"windows_installer_package", "/t/u/x.msi", {"/t/u/x.msi", "/S", "/UPDATE", "/R"}, false},
    {"appimage_in_mixed_case", "/t/u/tool.AppImage", {"/t/u/tool.AppImage"}, true},
    {"debian_package", "/t/u/update.deb", {"xdg-open", "/t/u/update.deb"}, false},
    {"suffix_only_in_the_folder", "/t/x.exe/update.deb", {"xdg-open", "/t/x.exe/update.deb"}, false},
    {"no_file_name", "/t/u/", {"xdg-open", "/t/u/"}, false},
};

class InstallerStartCase : public testing::TestWithParam<StartCase> {};

TEST_P(InstallerStartCase, ChoosesByFileName) {
    const StartCase& c = GetParam();
    const InstallerStart start = installer_start(c.path);
    EXPECT_EQ(start.argv, c.argv);
    EXPECT_EQ(start.make_executable, c.make_executable);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerStartCase, testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace pelun
