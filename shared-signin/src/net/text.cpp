#include "shared_signin/text.h"

#include <cstring>

#include <glib.h>

namespace pelun::signin {

namespace {

// Note: GLib's space test covers the space separators, the line and paragraph separators and
// tab, line feed, form feed and carriage return; the Unicode White_Space property adds only the
// vertical tab and NEXT LINE, so those two are named here.
bool is_white_space(gunichar c) { return g_unichar_isspace(c) || c == 0x0B || c == 0x85; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    // Leading side: step over whole characters while they are white space.
    while (!text.empty()) {
        const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c))
            break;
        const char* next = g_utf8_next_char(text.data());
        text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    }
    // Trailing side: find the start of the last character by skipping continuation bytes.
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               text.size() - start < 4)
            --start;
        const std::string_view last = text.substr(start);
        const gunichar c = g_utf8_get_char_validated(last.data(), static_cast<gssize>(last.size()));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c) ||
            static_cast<std::size_t>(g_utf8_next_char(last.data()) - last.data()) != last.size())
            break;
        text.remove_suffix(last.size());
    }
    return text;
}

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace pelun::signin
