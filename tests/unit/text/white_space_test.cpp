#include <gtest/gtest.h>

#include <text/white_space.h>

namespace {

using pelun::text::trim_white_space;

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_white_space(" \t\n\v\f\r x y \r\n"), "x y");
    EXPECT_EQ(trim_white_space("\u00a0\u2003\u3000x\u2028\u0085"), "x");
    EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");  // ZERO WIDTH SPACE is not white space
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space("\xff x \xff"), "\xff x \xff");  // invalid bytes stop the trim
}

}  // namespace
