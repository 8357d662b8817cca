/*
 * Checks that fw::SemVer::parse splits a version into its numbers and optional parts, that
 * to_string rebuilds the same text, and that malformed text gives no value.
 */
#include <gtest/gtest.h>

#include <fw/app.h>

namespace {

TEST(SemVer, ParsesTheThreeNumbersAndOptionalParts) {
    auto plain = fw::SemVer::parse("1.0.0");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->major, 1u);
    EXPECT_EQ(plain->minor, 0u);
    EXPECT_EQ(plain->patch, 0u);
    EXPECT_TRUE(plain->pre_release.empty());
    EXPECT_TRUE(plain->build.empty());
    EXPECT_EQ(plain->to_string(), "1.0.0");

    auto full = fw::SemVer::parse("2.10.3-rc.1+build.5");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->minor, 10u);
    EXPECT_EQ(full->pre_release, "rc.1");
    EXPECT_EQ(full->build, "build.5");
    EXPECT_EQ(full->to_string(), "2.10.3-rc.1+build.5");
}

TEST(SemVer, RefusesMalformedTexts) {
    // Covers missing and surplus numbers, a leading zero, a sign, a letter, an empty part after
    // "-" or "+", and a leading space.
    for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.-1.0", "1.0.x", "1.0.0-", "1.0.0+", " 1.0.0"}) {
        EXPECT_FALSE(fw::SemVer::parse(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
