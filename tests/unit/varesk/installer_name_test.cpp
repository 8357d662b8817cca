/*
 * Passes file names to installer_file_name and compares either the cleaned name or the error text.
 * The rows also fix the order of the steps: the folder part goes first, then unwanted characters
 * and the dots at both ends, and the length and suffix are judged on what is left.
 */
#include <string>

#include <gtest/gtest.h>

#include "varesk/installer_name.h"

namespace pelun {
namespace {

struct NameCase {
    // Becomes part of the test's name, where only letters, digits and underscores are allowed and
    // duplicates are refused.
    const char* label;
    std::string name;
    std::string expected;  // the cleaned name, or the error text when `fails`
    bool fails = false;
};

// A cleaned name of `length` bytes with an accepted suffix.
std::string name_of_length(std::size_t length) { return std::string(length - 4, 'a') + ".exe"; }

// Several rows depend on that order. 128 bytes with a dot at each end are 130 bytes, yet pass once
// the dots are gone. ".exe" loses its dot and is then refused for its kind, not as a bad name.
// "setup.ex e" gains a valid suffix when the space is dropped.
const NameCase kNameCases[] = {
    {"folders_of_both_kinds_and_dropped_characters", "dir/sub\\Setup (1).EXE", "Setup1.EXE"},
    {"dots_at_both_ends", "..tool.AppImage..", "tool.AppImage"},
    {"plain_debian_package", "update.deb", "update.deb"},
    {"windows_installer_package", "pelun-2.0_x64.msi", "pelun-2.0_x64.msi"},
    {"letter_case_kept", "PeLuN.AppImage", "PeLuN.AppImage"},
    {"non_ascii_letters_dropped", "\xd9\xbe\xd9\x84setup.exe", "setup.exe"},
    {"inner_dots_kept", "a..b.deb", "a..b.deb"},
    {"exactly_128_bytes", name_of_length(128), name_of_length(128)},
    {"only_dots", "....", "bad installer name", true},
    {"lone_slash", "/", "bad installer name", true},
    {"ends_with_a_slash", "setup.exe/", "bad installer name", true},
    {"ends_with_a_backslash", "setup.exe\\", "bad installer name", true},
    {"empty", "", "bad installer name", true},
    {"nothing_kept", "() []", "bad installer name", true},
    {"129_bytes", name_of_length(129), "bad installer name", true},
    {"dots_removed_before_the_length_check", "." + name_of_length(128) + ".", name_of_length(128)},
    {"suffix_left_as_the_whole_name", ".exe", "unsupported installer kind", true},
    {"zip_archive", "setup.zip", "unsupported installer kind", true},
    {"suffix_without_its_dot", "setupexe", "unsupported installer kind", true},
    {"suffix_only_before_a_dropped_character", "setup.ex e", "setup.exe"},
};

class InstallerFileName : public testing::TestWithParam<NameCase> {};

TEST_P(InstallerFileName, CleansOrRefuses) {
    const NameCase& c = GetParam();
    auto cleaned = installer_file_name(c.name);
    if (c.fails) {
        // Prints the unexpected name on failure and stops before `error()` is read from a result
        // that has none.
        ASSERT_FALSE(cleaned.has_value()) << *cleaned;
        EXPECT_EQ(cleaned.error(), c.expected);
    } else {
        ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
        EXPECT_EQ(*cleaned, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerFileName, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace pelun
