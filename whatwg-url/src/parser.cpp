// The basic URL parser of the WHATWG URL Standard (without a state override).
//
// The states and their steps follow the standard's order. Instead of building each component
// apart and serializing at the end, the parser writes the serialization straight into the URL's
// one string and records where each component begins: the standard sets the components in the
// order in which they are serialized, so every step that changes a component changes the end of
// the string. The credentials are the exception; they are collected first (see authority state).
//
// The preprocessed input is valid UTF-8. Every special character of the state machine is ASCII
// and every percent-encode set holds all code points above U+007E, so the machine can walk bytes:
// the bytes of a multi-byte code point are always percent-encoded one by one, which is what
// UTF-8 percent-encoding the code point gives.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "internal.h"
#include "utf8.h"

namespace whatwg {

using detail::SchemeKind;

namespace {

constexpr int kEof = -1;

enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

using EncodeSet = std::array<bool, 256>;

// A percent-encode set: the C0 controls, everything above U+007E, and `extra`.
constexpr EncodeSet make_encode_set(std::string_view extra) {
    EncodeSet set{};
    for (int b = 0; b < 256; ++b) set[b] = b < 0x20 || b > 0x7e;
    for (char c : extra) set[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr EncodeSet kC0ControlSet = make_encode_set("");
constexpr EncodeSet kFragmentSet = make_encode_set(" \"<>`");
constexpr EncodeSet kQuerySet = make_encode_set(" \"#<>");
constexpr EncodeSet kSpecialQuerySet = make_encode_set(" \"#<>'");
constexpr EncodeSet kPathSet = make_encode_set(" \"#<>?^`{}");
constexpr EncodeSet kUserinfoSet = make_encode_set(" \"#<>?^`{}/:;=@[\\]|");

constexpr char kHexUpper[] = "0123456789ABCDEF";

inline void append_encoded(std::string& out, unsigned char b, const EncodeSet& set) {
    if (set[b]) {
        char esc[3] = {'%', kHexUpper[b >> 4], kHexUpper[b & 15]};
        out.append(esc, 3);
    } else {
        out.push_back(static_cast<char>(b));
    }
}

// Appends `text` percent-encoded with `set`, copying runs that need no encoding at once.
void append_encoded(std::string& out, std::string_view text, const EncodeSet& set) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (!set[b]) continue;
        out.append(text.data() + run, i - run);
        append_encoded(out, b, set);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

inline bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Two code points: an ASCII letter, then ':' or '|'.
inline bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

inline bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// A drive letter, then the end or one of / \ ? #.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != lower[i]) return false;
    return true;
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    switch (s.size()) {
    case 2: return s == "..";
    case 4: return equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.");
    case 6: return equals_ignoring_ascii_case(s, "%2e%2e");
    default: return false;
    }
}

}  // namespace

namespace detail {

SchemeKind scheme_kind(std::string_view scheme) {
    switch (scheme.size()) {
    case 2: if (scheme == "ws") return SchemeKind::ws; break;
    case 3:
        if (scheme == "wss") return SchemeKind::wss;
        if (scheme == "ftp") return SchemeKind::ftp;
        break;
    case 4:
        if (scheme == "http") return SchemeKind::http;
        if (scheme == "file") return SchemeKind::file;
        if (scheme == "blob") return SchemeKind::blob;
        break;
    case 5: if (scheme == "https") return SchemeKind::https; break;
    default: break;
    }
    return SchemeKind::other;
}

bool is_special(SchemeKind kind) { return kind != SchemeKind::other && kind != SchemeKind::blob; }

int default_port(SchemeKind kind) {
    switch (kind) {
    case SchemeKind::http: return 80;
    case SchemeKind::https: return 443;
    case SchemeKind::ws: return 80;
    case SchemeKind::wss: return 443;
    case SchemeKind::ftp: return 21;
    default: return -1;
    }
}

}  // namespace detail

// One run of the basic URL parser. It writes into `url_.href_` as described at the top.
class UrlParser {
public:
    UrlParser(std::string_view input, const Url* base) : in_(input), base_(base) {}

    bool run();
    Url take() { return std::move(url_); }

private:
    int at(std::ptrdiff_t p) const {
        return p < static_cast<std::ptrdiff_t>(in_.size()) ? static_cast<unsigned char>(in_[p]) : kEof;
    }
    bool special() const { return url_.special_; }
    bool is_file() const { return kind() == SchemeKind::file; }
    SchemeKind kind() const { return static_cast<SchemeKind>(url_.scheme_kind_); }
    static SchemeKind kind_of(const Url& u) { return static_cast<SchemeKind>(u.scheme_kind_); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(out().size()); }
    std::string& out() { return url_.href_; }
    const std::string& out() const { return url_.href_; }

    void set_scheme_lowered(std::string_view scheme);
    void copy_base_scheme();
    void copy_base_authority();
    void write_no_authority();
    void begin_authority();
    void write_credentials(std::string_view userinfo);
    void begin_path() { url_.pathname_start_ = size(); }
    void copy_base_path();
    void copy_base_query();
    void begin_query() { url_.search_start_ = size(); out().push_back('?'); }
    void begin_fragment() { url_.hash_start_ = size(); out().push_back('#'); }
    bool write_host(std::string_view buffer);
    void shorten_path();
    void finish();

    std::string_view in_;
    const Url* base_;
    Url url_;
};

// Writes the scheme in ASCII lower case, then the ':'.
void UrlParser::set_scheme_lowered(std::string_view scheme) {
    for (char ch : scheme) out().push_back(ascii_lower(ch));
    std::string_view lower_scheme = std::string_view(out()).substr(0, scheme.size());
    url_.scheme_end_ = size();
    out().push_back(':');
    SchemeKind k = detail::scheme_kind(lower_scheme);
    url_.scheme_kind_ = static_cast<std::uint8_t>(k);
    url_.special_ = detail::is_special(k);
}

// Writes the base's scheme when the input had none.
void UrlParser::copy_base_scheme() {
    if (!out().empty()) return;
    out().append(base_->href_, 0, base_->scheme_end_ + 1);
    url_.scheme_end_ = base_->scheme_end_;
    url_.scheme_kind_ = base_->scheme_kind_;
    url_.special_ = base_->special_;
}

// Sets the username, password, host and port to the base's. The URL's scheme (written) equals
// the base's, so the base's authority text is copied as it stands.
void UrlParser::copy_base_authority() {
    const Url& b = *base_;
    url_.host_kind_ = b.host_kind_;
    url_.port_ = b.port_;
    if (b.host_kind_ == HostKind::none) {
        write_no_authority();
        return;
    }
    std::uint32_t shift = size() - (b.scheme_end_ + 1);
    out().append(b.href_, b.scheme_end_ + 1, b.pathname_start_ - (b.scheme_end_ + 1));
    url_.username_start_ = b.username_start_ + shift;
    url_.username_end_ = b.username_end_ + shift;
    url_.password_start_ = b.password_start_ + shift;
    url_.password_end_ = b.password_end_ + shift;
    url_.host_start_ = b.host_start_ + shift;
    url_.host_end_ = b.host_end_ + shift;
}

// A URL without a host: the credentials and the host are empty slices after the scheme.
void UrlParser::write_no_authority() {
    std::uint32_t at = size();
    url_.username_start_ = url_.username_end_ = at;
    url_.password_start_ = url_.password_end_ = at;
    url_.host_start_ = url_.host_end_ = at;
}

// Writes the username and password from the text before the authority's last '@', and the
// '@' when either is non-empty ("user:@" and ":@" leave no credentials).
void UrlParser::write_credentials(std::string_view userinfo) {
    std::size_t colon = userinfo.find(':');
    append_encoded(out(), userinfo.substr(0, colon), kUserinfoSet);
    url_.username_end_ = size();
    url_.password_start_ = url_.password_end_ = size();
    if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
        out().push_back(':');
        url_.password_start_ = size();
        append_encoded(out(), userinfo.substr(colon + 1), kUserinfoSet);
        url_.password_end_ = size();
    }
    if (size() != url_.username_start_) out().push_back('@');
    url_.host_start_ = url_.host_end_ = size();
}

// Writes "//" for a URL with an authority; the credentials, if any, follow.
void UrlParser::begin_authority() {
    out().append("//", 2);
    std::uint32_t at = size();
    url_.username_start_ = url_.username_end_ = at;
    url_.password_start_ = url_.password_end_ = at;
    url_.host_start_ = url_.host_end_ = at;
}

void UrlParser::copy_base_path() {
    begin_path();
    out().append(base_->pathname_view());
}

void UrlParser::copy_base_query() {
    if (!base_->has_query()) return;
    begin_query();
    out().append(base_->query_view());
}

// Runs the host parser over `buffer` and writes the host; false is failure.
bool UrlParser::write_host(std::string_view buffer) {
    url_.host_start_ = size();
    if (!detail::parse_host(buffer, !special(), out(), url_.host_kind_)) return false;
    url_.host_end_ = size();
    return true;
}

// Shortens the path: removes its last segment, except a file URL's lone drive letter.
void UrlParser::shorten_path() {
    std::string_view path = std::string_view(out()).substr(url_.pathname_start_);
    if (path.empty()) return;
    std::size_t last = path.rfind('/');
    if (is_file() && last == 0 && is_normalized_windows_drive_letter(path.substr(1))) return;
    out().resize(url_.pathname_start_ + last);
}

// The serializer's "/." before a path that would otherwise read as an authority.
void UrlParser::finish() {
    if (url_.host_kind_ != HostKind::none || url_.opaque_path_) return;
    std::string_view path = url_.pathname_view();
    if (path.size() < 2 || path[0] != '/' || path[1] != '/') return;
    out().insert(url_.pathname_start_, "/.", 2);
    url_.pathname_start_ += 2;
    if (url_.search_start_ != Url::npos) url_.search_start_ += 2;
    if (url_.hash_start_ != Url::npos) url_.hash_start_ += 2;
}

bool UrlParser::run() {
    out().reserve(in_.size() + 16);
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(in_.size());
    State state = State::scheme_start;
    std::ptrdiff_t p = 0;
    // The start of the path segment being written, for the path state.
    std::uint32_t segment = 0;
    bool in_segment = false;
    for (;; ++p) {
        int c = at(p);
        switch (state) {
        case State::scheme_start:
            // Read the whole scheme at once: letters, then letters, digits, "+", "-", ".".
            if (is_ascii_alpha(c)) {
                std::ptrdiff_t end = p + 1;
                while (end < n) {
                    int d = at(end);
                    if (is_ascii_alpha(d) || is_ascii_digit(d) || d == '+' || d == '-' || d == '.') ++end;
                    else break;
                }
                if (end < n && in_[end] == ':') {
                    set_scheme_lowered(in_.substr(0, end));
                    // The scheme state takes over at the ':'.
                    state = State::scheme;
                    p = end - 1;
                    break;
                }
            }
            // No scheme: start over from the first code point.
            state = State::no_scheme;
            p = -1;
            break;

        case State::scheme:
            // c is the ':' after the scheme.
            if (is_file()) {
                state = State::file;
            } else if (special() && base_ && kind_of(*base_) == kind()) {
                state = State::special_relative_or_authority;
            } else if (special()) {
                state = State::special_authority_slashes;
            } else if (at(p + 1) == '/') {
                state = State::path_or_authority;
                ++p;
            } else {
                write_no_authority();
                begin_path();
                url_.opaque_path_ = true;
                state = State::opaque_path;
            }
            break;

        case State::no_scheme:
            if (!base_ || (base_->opaque_path_ && c != '#')) return false;
            if (base_->opaque_path_ && c == '#') {
                // Keep everything of the base but its fragment.
                url_ = *base_;
                if (url_.hash_start_ != Url::npos) {
                    out().resize(url_.hash_start_);
                    url_.hash_start_ = Url::npos;
                }
                begin_fragment();
                state = State::fragment;
            } else if (kind_of(*base_) != SchemeKind::file) {
                state = State::relative;
                --p;
            } else {
                state = State::file;
                --p;
            }
            break;

        case State::special_relative_or_authority:
            if (c == '/' && at(p + 1) == '/') {
                state = State::special_authority_ignore_slashes;
                ++p;
            } else {
                state = State::relative;
                --p;
            }
            break;

        case State::path_or_authority:
            if (c == '/') {
                state = State::authority;
            } else {
                state = State::path;
                write_no_authority();
                begin_path();
                --p;
            }
            break;

        case State::relative:
            // 1-2. The scheme is the base's.
            copy_base_scheme();
            if (c == '/' || (special() && c == '\\')) {
                state = State::relative_slash;
            } else {
                // 3. Everything up to the query is the base's.
                copy_base_authority();
                copy_base_path();
                if (c == '?') {
                    begin_query();
                    state = State::query;
                } else if (c == '#') {
                    copy_base_query();
                    begin_fragment();
                    state = State::fragment;
                } else if (c != kEof) {
                    shorten_path();
                    state = State::path;
                    --p;
                } else {
                    copy_base_query();
                }
            }
            break;

        case State::relative_slash:
            if (special() && (c == '/' || c == '\\')) {
                state = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                state = State::authority;
            } else {
                copy_base_authority();
                begin_path();
                state = State::path;
                --p;
            }
            break;

        case State::special_authority_slashes:
            if (c == '/' && at(p + 1) == '/') {
                state = State::special_authority_ignore_slashes;
                ++p;
            } else {
                state = State::special_authority_ignore_slashes;
                --p;
            }
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state = State::authority;
                --p;
            }
            break;

        case State::authority: {
            // The authority runs to the first of / ? # (and \ for special URLs). Everything
            // before its last '@' is the user info: the username up to the first ':', the
            // password after it, with every other '@' percent-encoded. This is what the
            // standard's step-by-step reading with its buffer and "%40" gives.
            std::ptrdiff_t end = p;
            std::ptrdiff_t last_at = -1;
            for (; end < n; ++end) {
                char d = in_[end];
                if (d == '/' || d == '?' || d == '#' || (d == '\\' && special())) break;
                if (d == '@') last_at = end;
            }
            begin_authority();
            if (last_at >= 0) {
                // An '@' with nothing after it before the end of the authority is failure.
                if (last_at + 1 == end) return false;
                write_credentials(in_.substr(p, last_at - p));
                p = last_at;  // the host state starts after the '@'
            } else {
                --p;
            }
            state = State::host;
            break;
        }

        case State::host: {
            // Read to the end of the host: a ':' outside brackets starts the port.
            std::ptrdiff_t end = p;
            bool inside_brackets = false;
            for (; end < n; ++end) {
                char d = in_[end];
                if (d == ':' && !inside_brackets) break;
                if (d == '/' || d == '?' || d == '#' || (d == '\\' && special())) break;
                if (d == '[') inside_brackets = true;
                else if (d == ']') inside_brackets = false;
            }
            std::string_view buffer = in_.substr(p, end - p);
            if (end < n && in_[end] == ':') {
                // 2. A port follows.
                if (buffer.empty()) return false;
                if (!write_host(buffer)) return false;
                state = State::port;
                p = end;
            } else {
                // 3. The end of the authority.
                if (special() && buffer.empty()) return false;
                if (!write_host(buffer)) return false;
                begin_path();
                state = State::path_start;
                p = end - 1;
            }
            break;
        }

        case State::port: {
            // c is the first code point after the ':'.
            std::ptrdiff_t end = p;
            std::uint32_t port = 0;
            for (; end < n && is_ascii_digit(at(end)); ++end) {
                port = port * 10 + static_cast<std::uint32_t>(in_[end] - '0');
                if (port > 65535) return false;
            }
            int d = at(end);
            if (!(d == kEof || d == '/' || d == '?' || d == '#' || (special() && d == '\\'))) return false;
            if (end > p) {
                if (static_cast<int>(port) == detail::default_port(kind())) {
                    url_.port_ = -1;
                } else {
                    url_.port_ = static_cast<std::int32_t>(port);
                    char digits[6];
                    int len = 0;
                    do {
                        digits[len++] = static_cast<char>('0' + port % 10);
                        port /= 10;
                    } while (port);
                    out().push_back(':');
                    while (len) out().push_back(digits[--len]);
                }
            }
            begin_path();
            state = State::path_start;
            p = end - 1;
            break;
        }

        case State::file:
            // 1. The scheme is "file" (from the input or from a file base).
            copy_base_scheme();
            // 2. The host is empty, unless it is set below.
            url_.host_kind_ = HostKind::empty;
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            } else if (base_ && kind_of(*base_) == SchemeKind::file) {
                // 4.1. The host, path and query are the base's.
                copy_base_authority();
                copy_base_path();
                if (c == '?') {
                    begin_query();
                    state = State::query;
                } else if (c == '#') {
                    copy_base_query();
                    begin_fragment();
                    state = State::fragment;
                } else if (c != kEof) {
                    // 4.4. The query is null; a drive letter starts a new path.
                    if (!starts_with_windows_drive_letter(in_.substr(p))) shorten_path();
                    else out().resize(url_.pathname_start_);
                    state = State::path;
                    --p;
                } else {
                    copy_base_query();
                }
            } else {
                begin_authority();
                begin_path();
                state = State::path;
                --p;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                state = State::file_host;
            } else {
                if (base_ && kind_of(*base_) == SchemeKind::file) {
                    // 2.1. The host is the base's, and so is a drive letter that the input
                    // does not replace.
                    copy_base_authority();
                    begin_path();
                    std::string_view base_path = base_->pathname_view();
                    if (!starts_with_windows_drive_letter(in_.substr(p)) && base_path.size() >= 3 &&
                        (base_path.size() == 3 || base_path[3] == '/') &&
                        is_normalized_windows_drive_letter(base_path.substr(1, 2))) {
                        out().append(base_path.substr(0, 3));
                    }
                } else {
                    begin_authority();
                    begin_path();
                }
                state = State::path;
                --p;
            }
            break;

        case State::file_host: {
            std::ptrdiff_t end = p;
            for (; end < n; ++end) {
                char d = in_[end];
                if (d == '/' || d == '\\' || d == '?' || d == '#') break;
            }
            std::string_view buffer = in_.substr(p, end - p);
            begin_authority();
            if (is_windows_drive_letter(buffer)) {
                // 1.1. A drive letter is no host: it stays in the buffer as the path's first
                // segment, and the host is empty.
                begin_path();
                segment = size();
                out().push_back('/');
                out().append(buffer);
                in_segment = true;
                state = State::path;
            } else if (buffer.empty()) {
                begin_path();
                state = State::path_start;
            } else {
                if (!write_host(buffer)) return false;
                if (url_.hostname_view() == "localhost") {
                    out().resize(url_.host_start_);
                    url_.host_end_ = url_.host_start_;
                    url_.host_kind_ = HostKind::empty;
                }
                begin_path();
                state = State::path_start;
            }
            p = end - 1;
            break;
        }

        case State::path_start:
            if (special()) {
                state = State::path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                begin_query();
                state = State::query;
            } else if (c == '#') {
                begin_fragment();
                state = State::fragment;
            } else if (c != kEof) {
                state = State::path;
                if (c != '/') --p;
            }
            break;

        case State::path: {
            if (!in_segment) {
                segment = size();
                out().push_back('/');
                in_segment = true;
            }
            // Copy the segment up to its end, percent-encoding as the path set asks.
            const bool sp = special();
            while (p < n) {
                unsigned char b = static_cast<unsigned char>(in_[p]);
                if (b == '/' || b == '?' || b == '#' || (sp && b == '\\')) break;
                append_encoded(out(), b, kPathSet);
                ++p;
            }
            c = at(p);
            // 1. The end of a segment.
            const bool slash = c == '/' || (sp && c == '\\');
            std::string_view buffer = std::string_view(out()).substr(segment + 1);
            if (is_double_dot_segment(buffer)) {
                // 1.2. ".." removes itself and the segment before it.
                out().resize(segment);
                shorten_path();
                if (!slash) out().push_back('/');
            } else if (is_single_dot_segment(buffer)) {
                // 1.3. "." removes itself.
                out().resize(segment);
                if (!slash) out().push_back('/');
            } else if (is_file() && segment == url_.pathname_start_ && is_windows_drive_letter(buffer)) {
                // 1.4.1. A file URL's first segment "C|" is written "C:".
                out()[segment + 2] = ':';
            }
            in_segment = false;
            if (c == '?') {
                begin_query();
                state = State::query;
            } else if (c == '#') {
                begin_fragment();
                state = State::fragment;
            }
            break;
        }

        case State::opaque_path: {
            while (p < n) {
                unsigned char b = static_cast<unsigned char>(in_[p]);
                if (b == '?' || b == '#') break;
                if (b == ' ') {
                    // A space just before the query or fragment is encoded, so that it is not
                    // lost when they are taken away.
                    int next = at(p + 1);
                    if (next == '?' || next == '#') out().append("%20", 3);
                    else out().push_back(' ');
                } else {
                    append_encoded(out(), b, kC0ControlSet);
                }
                ++p;
            }
            c = at(p);
            if (c == '?') {
                begin_query();
                state = State::query;
            } else if (c == '#') {
                begin_fragment();
                state = State::fragment;
            }
            break;
        }

        case State::query: {
            std::ptrdiff_t end = p;
            while (end < n && in_[end] != '#') ++end;
            append_encoded(out(), in_.substr(p, end - p), special() ? kSpecialQuerySet : kQuerySet);
            p = end;
            if (p < n) {
                begin_fragment();
                state = State::fragment;
            }
            break;
        }

        case State::fragment:
            append_encoded(out(), in_.substr(p), kFragmentSet);
            p = n;
            break;
        }
        if (p >= n) break;
    }
    finish();
    return true;
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) noexcept {
    // Note: the offsets of a URL are 32-bit. Percent-encoding at most triples the input, so
    // inputs (with their base) beyond 1 GiB fail rather than overflow them.
    constexpr std::size_t kMaxInput = std::size_t{1} << 30;
    if (input.size() + (base ? base->href_.size() : 0) > kMaxInput) return std::nullopt;
    std::string cleaned;
    input = detail::preprocess(input, cleaned);
    UrlParser parser(input, base);
    if (!parser.run()) return std::nullopt;
    return parser.take();
}

}  // namespace whatwg
