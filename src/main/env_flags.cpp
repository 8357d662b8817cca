#include "env_flags.h"

#include <cstdio>
#include <cstdlib>

namespace pelun {

void set_env_flag(const char* name) {
    if (setenv(name, "1", 1) != 0) {
        std::fprintf(stderr, "cannot set the environment variable %s\n", name);
        std::abort();
    }
}

void set_env_flag_if_absent(const char* name) {
    if (std::getenv(name) == nullptr) set_env_flag(name);
}

}  // namespace pelun
