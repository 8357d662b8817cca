#include "signin/signin_log.h"

#include <cstdio>
#include <string>

namespace pelun {

void signin_log(std::string_view text) {
    std::string line = "[pelun-signin] ";
    line.append(text);
    line.push_back('\n');
    // Standard error is unbuffered: one fwrite is one write.
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pelun
