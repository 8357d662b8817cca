/*
 * Pins the rules for installing, listing and launching packages. The first tests are tables over
 * plain strings: which install route a path and kind select, what version and name a file name
 * yields, and how a launch path is unquoted and matched. The launch check needs real files, so its
 * fixture makes a folder for each test and fills it with small scripts of chosen modes and owners.
 * A case table there holds the accepted path, or nullopt for a refusal.
 */
#include "varesk/store_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace pelun {
namespace {

namespace fs = std::filesystem;

TEST(StoreRouteTest, PathSuffixFirstThenKindThenDebian) {
    struct Case {
        const char* name;
        const char* path;
        const char* kind;
        std::optional<PackageRoute> expected;
    };
    // The tests run in a fixed order: AppImage suffix, then kind, then .deb suffix. So tool.deb
    // with kind "appimage" goes the AppImage way, because the kind is looked at before the .deb
    // ending. The kind is compared as a whole without regard to case, and the trailing blank in
    // "appimage " makes it match nothing. The kind "deb" alone selects no route.
    const Case cases[] = {
        {"appimage_suffix", "/tmp/pelun-varesk/tool.AppImage", "", PackageRoute::app_image},
        {"appimage_suffix_any_case", "/tmp/pelun-varesk/TOOL.APPIMAGE", "", PackageRoute::app_image},
        {"appimage_suffix_wins_over_kind", "/tmp/pelun-varesk/tool.appimage", "deb",
         PackageRoute::app_image},
        {"kind_appimage", "/tmp/pelun-varesk/setup.exe", "AppImage", PackageRoute::app_image},
        {"kind_any_case", "/tmp/pelun-varesk/setup.exe", "aPPiMAGE", PackageRoute::app_image},
        {"kind_wins_over_deb", "/tmp/pelun-varesk/tool.deb", "appimage", PackageRoute::app_image},
        {"deb_suffix", "/tmp/pelun-varesk/tool_1.0_amd64.deb", "", PackageRoute::debian},
        {"deb_suffix_any_case", "/tmp/pelun-varesk/TOOL.DEB", "", PackageRoute::debian},
        {"deb_kind_is_not_a_route", "/tmp/pelun-varesk/setup.exe", "deb", std::nullopt},
        {"exe_without_kind", "/tmp/pelun-varesk/setup.exe", "", std::nullopt},
        {"kind_with_blank", "/tmp/pelun-varesk/setup.exe", "appimage ", std::nullopt},
        {"suffix_only_in_folder", "/tmp/x.deb/setup.msi", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_route(c.path, c.kind), c.expected) << c.name;
    }
}

TEST(InstalledListTest, VersionIsTheFirstRunOfDigitsAndDotsWithADot) {
    struct Case {
        const char* name;
        const char* file;
        const char* version;
    };
    // A run of digits and dots counts only if it starts with a digit and contains a dot, and its
    // trailing dots are then cut. In App-x86_64.AppImage the run "86" has no dot and is passed
    // over. The next run is "64.", as it takes in the dot before AppImage, and it gives 64. In
    // v.1.2.AppImage the whole run starts with a dot, so nothing is left.
    const Case cases[] = {
        {"dotted_version", "Tool-1.2.3-x86_64.AppImage", "1.2.3"},
        {"trailing_dot_removed", "App-2.AppImage", "2"},
        {"no_digits", "App.AppImage", ""},
        {"run_without_dot_skipped", "App-x86_64.AppImage", "64"},
        {"run_beginning_with_a_dot_skipped", "v.1.2.AppImage", ""},
        {"later_run_qualifies", "App-3-1.5.AppImage", "1.5"},
        {"several_trailing_dots", "App-7..AppImage", "7"},
        {"no_suffix_needed", "Tool-10.0", "10.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installed_app_version(c.file), c.version) << c.name;
    }
}

TEST(InstalledListTest, NameLosesEveryExactAppImageSuffix) {
    struct Case {
        const char* name;
        const char* file;
        const char* app_name;
    };
    // Removal is exact in case and repeats until the suffix is gone, so the name can end up empty.
    // Recognition ignores case, as the checks after the loop show: tool.appimage counts as an
    // AppImage and still keeps its ending in the name.
    const Case cases[] = {
        {"one_suffix", "tool.AppImage", "tool"},
        {"repeated_suffix", "a.AppImage.AppImage", "a"},
        {"lower_case_suffix_kept", "tool.appimage", "tool.appimage"},
        {"only_the_exact_suffix_goes", "x.appimage.AppImage", "x.appimage"},
        {"suffix_alone", ".AppImage", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installed_app_name(c.file), c.app_name) << c.name;
    }
    EXPECT_TRUE(is_app_image_name("tool.appimage"));
    EXPECT_TRUE(is_app_image_name("TOOL.APPIMAGE"));
    EXPECT_FALSE(is_app_image_name("tool.AppImage.zsync"));
}

TEST(InstalledListTest, EntryKeysInByteOrderWithValidText) {
    nlohmann::json entry = installed_app("/home/u/Applications", "Tool-1.2.AppImage");
    EXPECT_EQ(entry.dump(),
              R"({"key":"Tool-1.2.AppImage","location":"/home/u/Applications/Tool-1.2.AppImage",)"
              R"("name":"Tool-1.2","version":"1.2"})");
    // The byte 0xff is not valid UTF-8, and the JSON library throws by default when it dumps such
    // text. Each of the three fields gets the replacement character instead, so location no longer
    // spells the real path on disk.
    nlohmann::json invalid = installed_app("/h/Applications", "T\xff.AppImage");
    EXPECT_EQ(invalid["key"], "T\xef\xbf\xbd.AppImage");
    EXPECT_EQ(invalid["location"], "/h/Applications/T\xef\xbf\xbd.AppImage");
    EXPECT_EQ(invalid["name"], "T\xef\xbf\xbd");
}

TEST(LaunchRuleTest, QuotesStrippedAndPlatformWordInEitherScript) {
    // Quotes go from the two ends only, however many there are, and inner quotes stay. Text made
    // of nothing but quotes becomes empty.
    EXPECT_EQ(strip_quotes(R"(""/opt/pelun/x")"), "/opt/pelun/x");
    EXPECT_EQ(strip_quotes(R"(/opt/"pelun"/x)"), R"(/opt/"pelun"/x)");
    EXPECT_EQ(strip_quotes(R"(""")"), "");
    struct Case {
        const char* name;
        const char* path;
        bool expected;
    };
    // The word may stand anywhere in the path, in any letter case or in Persian script, but it
    // must be unbroken: pel-un does not match.
    const Case cases[] = {
        {"latin", "/home/u/Applications/pelun-chat.AppImage", true},
        {"upper_case", "/HOME/U/APPLICATIONS/PELUN-CHAT.APPIMAGE", true},
        {"mixed_case", "/opt/PeLuN/run", true},
        {"persian", "/opt/\xd9\xbe\xd9\x84\xd9\x88\xd9\x86/run", true},
        {"word_split", "/opt/pel-un/run", false},
        {"no_word", "/usr/bin/xterm", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_platform_program(c.path), c.expected) << c.name;
    }
}

class LaunchCheckTest : public ::testing::Test {
protected:
    // Each test gets a folder of its own, because the fixture is set up anew for every TEST_F.
    void SetUp() override {
        char pattern[] = "/tmp/pelun-launch-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path program(const char* name, mode_t mode) {
        fs::path path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\n";
        // The mode is set after creation because the umask would strip bits from a mode given when
        // the file is made. chmod ignores the umask, so 0775 really is group-writable. EXPECT is
        // used since ASSERT cannot appear in a function that returns a value.
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }

    fs::path folder_;
};

TEST_F(LaunchCheckTest, OnlyAnAbsoluteRegularFileOfTheUserOrRootNotWritableByOthers) {
    // The refused modes differ from the accepted 0755 by one bit each: 0775 adds write for the
    // group, 0757 adds write for others.
    const fs::path good = program("pelun-good", 0755);
    const fs::path owner_only = program("pelun-owner-only", 0700);
    const fs::path group_writable = program("pelun-group-writable", 0775);
    const fs::path other_writable = program("pelun-other-writable", 0757);
    fs::create_symlink(good, folder_ / "pelun-link");
    fs::create_directory(folder_ / "pelun-folder");
    struct Case {
        const char* name;
        std::string path;
        std::optional<fs::path> expected;
    };
    // The result is the resolved path, so a link yields its target, and the expected path of
    // /bin/sh is canonical because it is a link on many systems.
    const Case cases[] = {
        {"user_program", good.string(), good},
        {"owner_only_mode", owner_only.string(), owner_only},
        {"link_resolved_to_its_target", (folder_ / "pelun-link").string(), good},
        {"root_program", "/bin/sh", fs::canonical("/bin/sh")},
        {"group_writable", group_writable.string(), std::nullopt},
        {"other_writable", other_writable.string(), std::nullopt},
        {"missing", (folder_ / "pelun-missing").string(), std::nullopt},
        {"folder", (folder_ / "pelun-folder").string(), std::nullopt},
        {"relative", "pelun-good", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = launchable_program(c.path);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
            EXPECT_EQ(*got, *c.expected) << c.name;
        } else {
            ASSERT_FALSE(got.has_value()) << c.name;
            // The different reasons for refusal share one text, so the caller cannot tell a
            // missing file from one with a bad mode.
            EXPECT_EQ(got.error(), "not installed") << c.name;
        }
    }
}

TEST_F(LaunchCheckTest, AProgramOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    // Mode 0755 passes the permission rule, which leaves the owner as the only ground for refusal.
    const fs::path foreign = program("pelun-foreign", 0755);
    ASSERT_EQ(chown(foreign.c_str(), 12345, 12345), 0);
    auto got = launchable_program(foreign.string());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "not installed");
}

}  // namespace
}  // namespace pelun
