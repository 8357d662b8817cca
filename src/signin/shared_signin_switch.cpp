#include "signin/shared_signin_switch.h"

#include <cstdlib>
#include <string_view>

#include <glib.h>

#include <text/white_space.h>

namespace pelun {

bool shared_signin_enabled() {
    const char* value = std::getenv("PELUN_SHARED_SIGNIN");
    if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return true;
    return text::trim_white_space(value) != std::string_view("0");
}

}  // namespace pelun
