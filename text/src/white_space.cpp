// Unicode white-space trimming over ICU's White_Space property (see text/white_space.h).
#include "text/white_space.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pelun::text {

std::string_view trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A negative `c` marks an invalid sequence. `start` moves only after an accepted code
        // point, so those bytes stay in the result.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // The backward scan is bounded by `start`; for a text of white space alone it does not run,
    // and the result is empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace pelun::text
