// Remote address patterns: the parse of the pattern forms that access tables use and their match
// against a parsed address.
#include "fw/access_table.h"

#include <algorithm>
#include <charconv>

#include <whatwg/url.h>

namespace fw {
namespace {

bool is_scheme(std::string_view s) {
    if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// A host name as the URL parser writes it back for an ASCII domain: dot-separated non-empty
// labels of lower-case letters, digits and hyphens.
bool is_canonical_domain(std::string_view s) {
    if (s.empty()) return false;
    std::size_t label = 0;
    for (char c : s) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
        ++label;
    }
    return label != 0;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

}  // namespace

std::optional<UrlPattern> UrlPattern::parse(std::string_view text) {
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    UrlPattern pattern;
    pattern.text_ = std::string(text);
    pattern.scheme_ = std::string(text.substr(0, separator));
    if (!is_scheme(pattern.scheme_)) return std::nullopt;

    std::string_view rest = text.substr(separator + 3);
    const std::size_t host_end = rest.find_first_of(":/");
    std::string_view host = rest.substr(0, host_end);
    rest = host_end == std::string_view::npos ? std::string_view{} : rest.substr(host_end);

    if (host.starts_with("*.")) {
        pattern.any_subdomain_ = true;
        host.remove_prefix(2);
    }
    if (!is_canonical_domain(host)) return std::nullopt;
    pattern.host_ = pattern.any_subdomain_ ? "." + std::string(host) : std::string(host);

    if (rest.starts_with(':')) {
        const std::size_t port_end = rest.find('/');
        const std::string_view digits = rest.substr(1, port_end == std::string_view::npos ? rest.size() - 1 : port_end - 1);
        if (digits.empty() || digits.size() > 5 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        unsigned value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (value > 65535) return std::nullopt;
        // The URL parser keeps no port equal to the scheme's default, so neither does the pattern.
        if (default_port(pattern.scheme_) != value) pattern.port_ = static_cast<std::uint16_t>(value);
        rest = port_end == std::string_view::npos ? std::string_view{} : rest.substr(port_end);
    }
    // No path, "/" and "/*" all mean any path; with no query or fragment named, any of them.
    if (!rest.empty() && rest != "/" && rest != "/*") return std::nullopt;
    return pattern;
}

bool UrlPattern::matches(const whatwg::Url& url) const {
    if (url.scheme_view() != scheme_) return false;
    if (url.port_number() != port_) return false;
    const std::string_view hostname = url.hostname_view();
    if (!any_subdomain_) return hostname == host_;
    // "*." needs at least one character before the dot: the bare domain is not its own
    // sub-domain, and neither is the domain behind an empty label.
    return hostname.size() > host_.size() && hostname.ends_with(host_);
}

}  // namespace fw
