// The session hand-off address: the platform's session endpoint with a one-time ticket and
// the place to continue to.
#include "shared_signin/handoff_url.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <curl/curl.h>
#include <pelun/platform.h>

#include <text/white_space.h>

namespace pelun::signin {

using text::trim_white_space;

std::string percent_encode(std::string_view text) {
    // curl_easy_escape keeps exactly A-Z a-z 0-9 - . _ ~ and writes upper-case digits. It
    // takes a length of 0 to mean "up to the terminating NUL", which an empty view (possibly a
    // null pointer, or a slice of a longer text) does not have.
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        std::fputs("[pelun-signin] percent_encode: text too long\n", stderr);
        std::abort();
    }
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) {
        std::fputs("[pelun-signin] percent_encode: out of memory\n", stderr);
        std::abort();
    }
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

std::string safe_next_path(std::string_view address) {
    std::string_view text = trim_white_space(address);
    if (const auto scheme_end = text.find("://"); scheme_end != std::string_view::npos)
        text.remove_prefix(scheme_end + 3);
    const auto start = text.find_first_of("/?#");
    if (start == std::string_view::npos) return "/";
    std::string path(text.substr(start));
    if (path.front() == '?' || path.front() == '#') path.insert(path.begin(), '/');
    // Exactly one leading "/": "//host/p" would otherwise name another host.
    while (path.starts_with("//")) path.erase(0, 1);
    return path;
}

std::string sso_session_url(std::string_view ticket, std::string_view next_path) {
    return std::string(platform::kServerOrigin) + "/api/sso/session?ticket=" +
           percent_encode(ticket) + "&next=" + percent_encode(next_path);
}

}  // namespace pelun::signin
