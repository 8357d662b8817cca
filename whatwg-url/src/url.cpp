// The accessors of a parsed URL: slices of its serialization.
#include "whatwg/url.h"

#include "internal.h"

namespace whatwg {

std::string_view Url::scheme_view() const noexcept {
    return std::string_view(href_).substr(0, scheme_end_);
}

std::string Url::protocol() const noexcept { return href_.substr(0, scheme_end_ + 1); }

std::string Url::username() const noexcept {
    return href_.substr(username_start_, username_end_ - username_start_);
}

std::string Url::password() const noexcept {
    return href_.substr(password_start_, password_end_ - password_start_);
}

std::string_view Url::hostname_view() const noexcept {
    return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string Url::hostname() const noexcept { return std::string(hostname_view()); }

std::string Url::host() const noexcept {
    // The port, when there is one, follows the host name directly as ":digits".
    if (port_ < 0) return hostname();
    std::uint32_t end = pathname_start_;
    // A "/." that keeps a path from reading as a host never follows a port: a URL with a port
    // has a host.
    return href_.substr(host_start_, end - host_start_);
}

std::string Url::port() const noexcept {
    if (port_ < 0) return {};
    return href_.substr(host_end_ + 1, pathname_start_ - host_end_ - 1);
}

std::optional<std::uint16_t> Url::port_number() const noexcept {
    if (port_ < 0) return std::nullopt;
    return static_cast<std::uint16_t>(port_);
}

std::string_view Url::pathname_view() const noexcept {
    std::uint32_t end = search_start_ != npos ? search_start_
                        : hash_start_ != npos ? hash_start_
                                              : static_cast<std::uint32_t>(href_.size());
    return std::string_view(href_).substr(pathname_start_, end - pathname_start_);
}

std::string Url::pathname() const noexcept { return std::string(pathname_view()); }

namespace {

// The API form of the query and the fragment: empty when the component is empty or absent,
// else the component behind its delimiter.
std::string delimited_or_empty(char delimiter, std::string_view component) {
    if (component.empty()) return {};
    std::string out;
    out.reserve(component.size() + 1);
    out += delimiter;
    out += component;
    return out;
}

}  // namespace

std::string_view Url::query_view() const noexcept {
    if (search_start_ == npos) return {};
    std::uint32_t end = hash_start_ != npos ? hash_start_ : static_cast<std::uint32_t>(href_.size());
    return std::string_view(href_).substr(search_start_ + 1, end - search_start_ - 1);
}

std::string Url::search() const noexcept { return delimited_or_empty('?', query_view()); }

std::string_view Url::fragment_view() const noexcept {
    if (hash_start_ == npos) return {};
    return std::string_view(href_).substr(hash_start_ + 1);
}

std::string Url::hash() const noexcept { return delimited_or_empty('#', fragment_view()); }

std::string Url::origin() const noexcept {
    using detail::SchemeKind;
    switch (static_cast<SchemeKind>(scheme_kind_)) {
    case SchemeKind::http:
    case SchemeKind::https:
    case SchemeKind::ws:
    case SchemeKind::wss:
    case SchemeKind::ftp:
        // A tuple origin: scheme "://" host [":" port]; the credentials are left out.
        return href_.substr(0, scheme_end_ + 3) + host();
    case SchemeKind::file:
        // Note: the URL Standard leaves a file URL's origin to the implementation. WebKit, which
        // loads our pages, gives every file URL the origin "file://"; we answer the same, so that
        // an origin check made here holds for the page WebKit shows.
        return "file://";
    case SchemeKind::blob: {
        // A blob URL's origin is that of the URL in its path, when that is an http(s) or file URL.
        std::optional<Url> inner = Url::parse(pathname_view());
        if (inner) {
            auto kind = static_cast<SchemeKind>(inner->scheme_kind_);
            if (kind == SchemeKind::http || kind == SchemeKind::https || kind == SchemeKind::file)
                return inner->origin();
        }
        return "null";
    }
    default:
        return "null";
    }
}

std::vector<std::pair<std::string, std::string>> Url::search_params() const noexcept {
    return detail::parse_form_urlencoded(query_view());
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) noexcept {
    std::optional<Url> base_url = Url::parse(base);
    if (!base_url) return std::nullopt;
    return Url::parse(input, &*base_url);
}

}  // namespace whatwg
