#include "js_quote.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pelun {
namespace {

constexpr uint32_t kUnprintableCategories =
    U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK | U_GC_CN_MASK | U_GC_ZL_MASK |
    U_GC_ZP_MASK | U_GC_ZS_MASK;

bool needs_brace_escape(UChar32 c) {
    if (c >= 0x300 && u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
    if (c == U' ') return false;
    return (U_MASK(u_charType(c)) & kUnprintableCategories) != 0;
}

void append_brace_escape(std::string& out, UChar32 c) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    auto value = static_cast<uint32_t>(c);
    do {
        digits[count++] = kHex[value & 0xf];
        value >>= 4;
    } while (value != 0);
    out += "\\u{";
    while (count > 0) out += digits[--count];
    out += '}';
}

bool is_ascii_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

std::string quote_js_string(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const bool invalid = c < 0;
        if (invalid) c = 0xfffd;
        switch (c) {
            case U'\\': out += "\\\\"; continue;
            case U'"': out += "\\\""; continue;
            case U'\t': out += "\\t"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case 0:
                // Note: "\0" directly before a digit would read as a legacy octal escape (and is
                // a syntax error in strict code), so the brace form is written there instead.
                if (i < length && is_ascii_digit(bytes[i])) {
                    append_brace_escape(out, c);
                } else {
                    out += "\\0";
                }
                continue;
            default: break;
        }
        if (needs_brace_escape(c)) {
            append_brace_escape(out, c);
        } else if (invalid) {
            out += "\xef\xbf\xbd";
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    out += '"';
    return out;
}

}  // namespace pelun
