// A URL parser that follows the WHATWG URL Standard: the basic URL parser (no state override),
// the host parser with domain to ASCII through ICU, the serializer and the accessors of the
// standard's URL API.
//
// A parsed URL keeps its serialization in one string and the offsets of its components, so the
// accessors are cheap slices. Input is UTF-8; invalid sequences are read as U+FFFD. Any byte
// string gives a URL or nullopt. Nothing here throws: the functions are noexcept, so that running
// out of memory ends the process at once instead of unwinding through the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace whatwg {

// What kind of host a URL has, as the host parser produced it.
enum class HostKind : std::uint8_t {
    none,    // the URL has no host (e.g. "mailto:x", "sc:/path")
    empty,   // the empty host (e.g. "file:///p", "sc:///p")
    domain,  // an ASCII domain after domain to ASCII (special schemes only)
    ipv4,    // an IPv4 address, serialized in dotted decimal
    ipv6,    // an IPv6 address, serialized in brackets
    opaque,  // an opaque host of a non-special scheme
};

class Url {
public:
    // The basic URL parser; nullopt is failure. `base` may be null.
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr) noexcept;

    // Parses `input` against `base`, both given as text: nullopt when the base fails or the input
    // fails against it.
    static std::optional<Url> parse(std::string_view input, std::string_view base) noexcept;

    // The accessors of the URL Standard's API, with the same values.
    std::string href() const noexcept { return href_; }  // the serialization
    std::string protocol() const noexcept;               // "https:"
    std::string username() const noexcept;
    std::string password() const noexcept;
    std::string host() const noexcept;                   // hostname, plus ":port" when there is one
    std::string hostname() const noexcept;               // IPv6 addresses in brackets
    std::string port() const noexcept;                   // "" for none or the scheme's default
    std::string pathname() const noexcept;
    std::string search() const noexcept;                 // "" or "?..."; "" also for an empty query
    std::string hash() const noexcept;                   // "" or "#..."; "" also for an empty fragment
    std::string origin() const noexcept;                 // "null" for an opaque origin; "file://" for file URLs

    // Views of the same text, valid while this URL lives and is not assigned to.
    std::string_view href_view() const { return href_; }
    std::string_view scheme_view() const noexcept;    // scheme, no colon
    std::string_view hostname_view() const noexcept;  // as hostname()
    std::string_view pathname_view() const noexcept;
    // The query without its "?", and whether there is one at all ("a:?" has an empty query).
    std::string_view query_view() const noexcept;
    bool has_query() const { return search_start_ != npos; }
    // The fragment without its "#", and whether there is one at all.
    std::string_view fragment_view() const noexcept;
    bool has_fragment() const { return hash_start_ != npos; }

    std::string scheme() const noexcept { return std::string(scheme_view()); }  // no colon
    bool is_special() const { return special_; }
    bool has_host() const { return host_kind_ != HostKind::none; }
    HostKind host_kind() const { return host_kind_; }
    bool has_opaque_path() const { return opaque_path_; }
    bool has_credentials() const { return username_end_ > username_start_ || password_end_ > password_start_; }
    // The port number when the URL has one (the scheme's default port is never kept).
    std::optional<std::uint16_t> port_number() const noexcept;

    // The query read as application/x-www-form-urlencoded name-value pairs, in order ("+" is a
    // space, percent-escapes decoded, invalid UTF-8 replaced).
    std::vector<std::pair<std::string, std::string>> search_params() const noexcept;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend class UrlParser;
    static constexpr std::uint32_t npos = 0xffffffffu;

    Url() = default;

    // href_ = scheme ":" ["//" [username [":" password] "@"] hostname [":" port]] ["/."]
    //         pathname ["?" query] ["#" fragment]
    std::string href_;
    std::uint32_t scheme_end_ = 0;  // index of the ':' after the scheme
    std::uint32_t username_start_ = 0;
    std::uint32_t username_end_ = 0;
    std::uint32_t password_start_ = 0;
    std::uint32_t password_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t pathname_start_ = 0;
    std::uint32_t search_start_ = npos;  // index of '?', or npos
    std::uint32_t hash_start_ = npos;    // index of '#', or npos
    std::int32_t port_ = -1;             // -1 for none
    HostKind host_kind_ = HostKind::none;
    std::uint8_t scheme_kind_ = 0;       // internal: which special scheme, if any
    bool special_ = false;
    bool opaque_path_ = false;
};

}  // namespace whatwg
