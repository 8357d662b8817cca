#include "signin/shared_signin_switch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace pelun {
namespace {

TEST(SharedSigninSwitchTest, OffOnlyForZeroTrimmed) {
    struct Case {
        const char* name;
        std::optional<const char*> value;
        bool enabled;
    };
    const Case cases[] = {
        {"unset", std::nullopt, true},
        {"zero", "0", false},
        {"zero_in_blanks", " 0 ", false},
        {"zero_in_tabs_and_line_feeds", "\t0\n", false},
        {"zero_in_unicode_spaces", "\u00a00\u3000", false},
        {"empty", "", true},
        {"blanks_only", "   ", true},
        {"false_word", "false", true},
        {"double_zero", "00", true},
        {"one", "1", true},
        {"zero_with_a_sign", "-0", true},
        {"invalid_utf8", "0\xff", true},
    };
    for (const Case& c : cases) {
        if (c.value) {
            setenv("PELUN_SHARED_SIGNIN", *c.value, 1);
        } else {
            unsetenv("PELUN_SHARED_SIGNIN");
        }
        EXPECT_EQ(shared_signin_enabled(), c.enabled) << c.name;
    }
    unsetenv("PELUN_SHARED_SIGNIN");
}

}  // namespace
}  // namespace pelun
