/*
 * Checks that set_env_flag_if_absent writes "1" only to a variable that is not set, while
 * set_env_flag overwrites what is there.
 */
#include "main/env_flags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace pelun {
namespace {

// Copies the text, as later changes to the environment may invalidate the pointer from getenv.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(EnvFlagTest, SetOnlyWhenAbsent) {
    struct Case {
        const char* name;
        // No value means the variable is unset, which differs from an empty one: empty counts as
        // present and is kept.
        std::optional<const char*> before;
        const char* after;
    };
    const Case cases[] = {
        {"absent", std::nullopt, "1"},
        {"empty_kept", "", ""},
        {"zero_kept", "0", "0"},
        {"one_kept", "1", "1"},
    };
    for (const Case& c : cases) {
        const char* variable = "PELUN_TEST_ENV_FLAG";
        if (c.before) {
            setenv(variable, *c.before, 1);
        } else {
            unsetenv(variable);
        }
        set_env_flag_if_absent(variable);
        EXPECT_EQ(env(variable), c.after) << c.name;
    }
    set_env_flag("PELUN_TEST_ENV_FLAG");
    EXPECT_EQ(env("PELUN_TEST_ENV_FLAG"), "1") << "set_env_flag overwrites";
    unsetenv("PELUN_TEST_ENV_FLAG");
}

}  // namespace
}  // namespace pelun
