// Parses arbitrary bytes, alone and against a base, and checks what must hold for any result:
// the serialization parses again to itself, and the accessors stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "whatwg/url.h"

namespace {

void check(bool ok, const char* what, std::string_view href) {
    if (ok) return;
    std::fprintf(stderr, "url_fuzzer: %s: %.*s\n", what, static_cast<int>(href.size()), href.data());
    std::abort();
}

void exercise(const whatwg::Url& url) {
    std::string href = url.href();
    std::optional<whatwg::Url> again = whatwg::Url::parse(href);
    check(again.has_value(), "the serialization does not parse", href);
    check(again->href() == href, "the serialization does not parse to itself", href);
    std::string pieces = url.protocol() + url.username() + url.password() + url.host() + url.hostname() +
                         url.port() + url.pathname() + url.search() + url.hash() + url.origin();
    check(pieces.size() < 4 * href.size() + 16, "the components are larger than the URL", href);
    (void)url.search_params();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line, when there is more than one, is a base for the rest.
    std::size_t newline = text.find('\n');
    if (std::optional<whatwg::Url> url = whatwg::Url::parse(text)) exercise(*url);
    if (newline != std::string_view::npos) {
        std::optional<whatwg::Url> base = whatwg::Url::parse(text.substr(0, newline));
        if (base) {
            exercise(*base);
            if (std::optional<whatwg::Url> url = whatwg::Url::parse(text.substr(newline + 1), &*base))
                exercise(*url);
        }
    }
    return 0;
}
