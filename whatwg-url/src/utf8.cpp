#include "utf8.h"

#include <cstdint>

namespace whatwg::detail {

namespace {

// The length of the well-formed sequence at s[i], or 0 when the bytes there are not one. On 0,
// `bad` is set to how many bytes form the maximal invalid subpart (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t need;
    unsigned char lower = 0x80, upper = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) {
        need = 1;
    } else if (b >= 0xe0 && b <= 0xef) {
        need = 2;
        if (b == 0xe0) lower = 0xa0;
        if (b == 0xed) upper = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        need = 3;
        if (b == 0xf0) lower = 0x90;
        if (b == 0xf4) upper = 0x8f;
    } else {
        bad = 1;
        return 0;
    }
    std::size_t seen = 1;
    for (; seen <= need; ++seen) {
        if (i + seen >= s.size()) break;
        unsigned char cont = static_cast<unsigned char>(s[i + seen]);
        if (cont < lower || cont > upper) break;
        lower = 0x80;
        upper = 0xbf;
    }
    if (seen == need + 1) return seen;
    bad = seen;
    return 0;
}

// The position of the first ill-formed sequence at or after `i`, or s.size() when there is
// none; `bad` is then the length of its maximal invalid subpart.
std::size_t next_invalid(std::string_view s, std::size_t i, std::size_t& bad) {
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = sequence_length(s, i, bad);
        if (len == 0) return i;
        i += len;
    }
    return s.size();
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    std::size_t bad = 0;
    return next_invalid(s, 0, bad) == s.size();
}

void append_utf8_replacing_invalid(std::string_view s, std::string& out) {
    std::size_t run = 0;
    std::size_t bad = 0;
    for (std::size_t i = next_invalid(s, 0, bad); i < s.size(); i = next_invalid(s, run, bad)) {
        out.append(s.data() + run, i - run);
        out.append("\xEF\xBF\xBD", 3);
        run = i + bad;
    }
    out.append(s.data() + run, s.size() - run);
}

std::string_view preprocess(std::string_view input, std::string& scratch) {
    // Leading and trailing C0 control or space.
    std::size_t start = 0, end = input.size();
    while (start < end && static_cast<unsigned char>(input[start]) <= 0x20) ++start;
    while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    input = input.substr(start, end - start);

    bool has_tab_or_newline = false;
    bool ascii = true;
    for (char ch : input) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b == '\t' || b == '\n' || b == '\r') has_tab_or_newline = true;
        if (b >= 0x80) ascii = false;
    }
    bool valid = ascii || is_valid_utf8(input);
    if (!has_tab_or_newline && valid) return input;

    std::string stripped;
    std::string_view text = input;
    if (has_tab_or_newline) {
        stripped.reserve(input.size());
        for (char ch : input)
            if (ch != '\t' && ch != '\n' && ch != '\r') stripped.push_back(ch);
        text = stripped;
    }
    scratch.clear();
    if (valid) scratch.append(text);
    else append_utf8_replacing_invalid(text, scratch);
    return scratch;
}

}  // namespace whatwg::detail
