// The host parser of the WHATWG URL Standard: IPv6 addresses, opaque hosts, domains (domain to
// ASCII through ICU's UTS #46 processing) and IPv4 addresses with their number forms.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unicode/uidna.h>

#include "internal.h"
#include "utf8.h"

namespace whatwg::detail {

namespace {

using ByteSet = std::array<bool, 256>;

// Built at compile time, so testing a byte is a single lookup. The cast matters because a negative
// char would index outside the table.
constexpr ByteSet make_set(std::string_view members, bool c0_and_delete) {
    ByteSet set{};
    for (char c : members) set[static_cast<unsigned char>(c)] = true;
    if (c0_and_delete) {
        for (int b = 0; b < 0x20; ++b) set[b] = true;
        set[0x7f] = true;
    }
    return set;
}

// The explicit lengths are needed because the first member is NUL, which would otherwise end the
// text at once. They count the literal's closing NUL too (17 listed characters give 18), which
// adds no new member. A longer list needs a larger length.
constexpr ByteSet kForbiddenHost = make_set(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18), false);
// "%" is forbidden here because domains are checked after percent-decoding: one that is still
// present, as in "a%zz" or from "%25", fails the host. Opaque hosts may keep it.
constexpr ByteSet kForbiddenDomain = make_set(std::string_view("\0\t\n\r #/:<>?@[\\]^|%", 19), true);

constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Setting bit 0x20 folds upper case into lower case: "B" becomes "b" and gives 11.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// Percent-decoding: "%XX" becomes the byte XX; a '%' without two hex digits stays.
void percent_decode(std::string_view s, std::string& out) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must exist, so "%4" at the end is copied as it stands. Decoded bytes are not
        // looked at again: "%2541" gives "%41".
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(static_cast<unsigned char>(s[i + 1]));
            int lo = hex_value(static_cast<unsigned char>(s[i + 2]));
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
}

// ---- IPv6 ----

// The IPv6 parser over the text between the brackets; false is failure.
bool parse_ipv6(std::string_view input, std::array<std::uint16_t, 8>& address) {
    address.fill(0);
    // `piece_index` is the next piece to fill; `compress` is the index of the first piece after
    // "::", or -1 while none was seen.
    int piece_index = 0;
    int compress = -1;
    std::size_t pointer = 0;
    const std::size_t n = input.size();
    // Gives -1 past the end, which no byte equals, so looking ahead needs no bounds check and a
    // NUL byte is not taken for the end.
    auto c_at = [&](std::size_t p) -> int {
        return p < n ? static_cast<unsigned char>(input[p]) : -1;
    };
    // 5. A leading "::".
    if (c_at(pointer) == ':') {
        if (c_at(pointer + 1) != ':') return false;
        pointer += 2;
        // "::" stands for at least one zero piece, so it uses up an index.
        ++piece_index;
        compress = piece_index;
    }
    // 6. The pieces.
    while (c_at(pointer) != -1) {
        // Refuses a ninth piece before anything is written past the array.
        if (piece_index == 8) return false;
        if (c_at(pointer) == ':') {
            // The separator after a piece is already consumed, so a colon here belongs to a "::",
            // and a second one would leave the number of zeros undecided.
            if (compress != -1) return false;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0, length = 0;
        // A fifth hex digit is left unread and fails below, as it is neither a separator nor the
        // end.
        while (length < 4) {
            int d = c_at(pointer);
            int h = d < 0 ? -1 : hex_value(static_cast<unsigned char>(d));
            if (h < 0) break;
            value = value * 16 + static_cast<unsigned>(h);
            ++pointer;
            ++length;
        }
        if (c_at(pointer) == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return false;
            // The digits were read as hex; go back and read them again as decimal.
            pointer -= length;
            if (piece_index > 6) return false;
            int numbers_seen = 0;
            while (c_at(pointer) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    // A dot is required between numbers, and whatever follows the fourth number
                    // fails.
                    if (c_at(pointer) == '.' && numbers_seen < 4) ++pointer;
                    else return false;
                }
                int d = c_at(pointer);
                if (d < '0' || d > '9') return false;
                while (d >= '0' && d <= '9') {
                    int number = d - '0';
                    // A first digit of 0 admits no further digit, so "0" passes and "01" fails.
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return false;
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return false;
                    ++pointer;
                    d = c_at(pointer);
                }
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return false;
            break;
        } else if (c_at(pointer) == ':') {
            ++pointer;
            // A single colon at the end fails. For "1::" the second colon is still there and is
            // handled by the next turn of the loop.
            if (c_at(pointer) == -1) return false;
        } else if (c_at(pointer) != -1) {
            return false;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // 7. Move the pieces after "::" to the end.
    if (compress != -1) {
        // Works from the back so that no value is overwritten. For "1::2:3" `compress` is 2 and
        // `swaps` is 2: piece 3 moves to 7, then piece 2 to 6, and the zeros from there take their
        // places.
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return false;
    }
    return true;
}

void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out) {
    // The first longest run of two or more zero pieces is compressed.
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        // `best` starts at 1, so a single zero is written out, and the strict comparison keeps the
        // first of equal runs.
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    out.push_back('[');
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // After an earlier piece one colon is already written, so one more completes the "::";
            // at index 0 both are needed.
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        char buf[4];
        int len = 0;
        unsigned v = address[i];
        // Runs at least once so that a zero piece gives "0". The digits come out lowest first and
        // are appended in reverse.
        do {
            buf[len++] = kHexLower[v & 15];
            v >>= 4;
        } while (v);
        while (len) out.push_back(buf[--len]);
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
}

// ---- IPv4 ----

// The IPv4 number parser. Values above 2^32 are kept as 2^32 + 1: they fail either way.
bool parse_ipv4_number(std::string_view input, std::uint64_t& value) {
    if (input.empty()) return false;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    value = 0;
    // "0x" with nothing after it counts as zero.
    if (input.empty()) return true;
    for (char ch : input) {
        int d = hex_value(static_cast<unsigned char>(ch));
        if (d < 0 || static_cast<unsigned>(d) >= radix) return false;
        // Holding the value at the cap keeps long inputs from overflowing 64 bits, while the loop
        // goes on so that a bad digit later still fails.
        if (value <= 0xffffffffull) value = value * radix + static_cast<unsigned>(d);
        if (value > 0xffffffffull) value = 0x100000001ull;
    }
    return true;
}

// Whether the domain's last label (ignoring one trailing dot) is a number.
bool ends_in_a_number(std::string_view domain) {
    if (!domain.empty() && domain.back() == '.') {
        domain.remove_suffix(1);
        if (domain.empty()) return false;
    }
    std::size_t dot = domain.rfind('.');
    std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    // After one trailing dot is removed, "a.." still ends in an empty label, which is no number.
    if (last.empty()) return false;
    bool digits = true;
    for (char ch : last)
        if (ch < '0' || ch > '9') digits = false;
    if (digits) return true;
    std::uint64_t ignored;
    return parse_ipv4_number(last, ignored);
}

// The IPv4 parser; false is failure.
bool parse_ipv4(std::string_view input, std::uint32_t& address) {
    std::string_view parts[5];
    int count = 0;
    if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        std::size_t dot = input.find('.', start);
        // Checked before storing, so a fifth part fails and `numbers` needs just four slots.
        if (count == 4) return false;  // more than four parts
        parts[count++] = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::uint64_t numbers[4];
    for (int i = 0; i < count; ++i)
        if (!parse_ipv4_number(parts[i], numbers[i])) return false;
    for (int i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return false;
    // The last part fills all the bytes the others leave. "127.1" has two parts, so the last must
    // be below 2^24, and the sum 127 * 2^24 + 1 is 127.0.0.1. With a single part the limit is
    // 2^32, which the capped value exceeds.
    std::uint64_t limit = 1ull << (8 * (5 - count));
    if (numbers[count - 1] >= limit) return false;
    std::uint64_t ipv4 = numbers[count - 1];
    for (int i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(ipv4);
    return true;
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255,
                            (address >> 8) & 255, address & 255);
    out.append(buf, static_cast<std::size_t>(len));
}

// ---- domains ----

const UIDNA* uts46() {
    // Opened on first use and shared by later calls for the life of the process; initialization of
    // a local static is thread-safe.
    static const UIDNA* idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* made = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        if (U_FAILURE(status) || !made) {
            std::fprintf(stderr, "whatwg-url: cannot open ICU's UTS #46 processing: %s\n", u_errorName(status));
            std::abort();
        }
        return made;
    }();
    return idna;
}

// ASCII without an "xn--" label maps to its lower case under UTS #46 with the rules the URL
// Standard chooses (no STD3 rules), so ICU is not needed for it.
bool is_plain_ascii_domain(std::string_view domain) {
    std::size_t label_start = 0;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(domain[i]);
        if (b >= 0x80) return false;
        // Looks for "xn--" in either letter case at the start of a label. Such labels hold
        // punycode that ICU has to validate.
        if (i == label_start && i + 4 <= domain.size() && (b | 0x20) == 'x' &&
            (domain[i + 1] | 0x20) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-')
            return false;
        if (b == '.') label_start = i + 1;
    }
    return true;
}

// Domain to ASCII (with beStrict false): appends the result to `out`, false on failure.
bool domain_to_ascii(std::string_view domain, std::string& out) {
    std::size_t start = out.size();
    if (is_plain_ascii_domain(domain)) {
        // The bit may be set on letters only: it would turn "[" into "{", which is not in the
        // forbidden set.
        for (char ch : domain) out.push_back((ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch | 0x20) : ch);
    } else {
        char buf[256];
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        // ICU takes the length as a signed 32-bit number.
        if (domain.size() > 0x7fffffff) return false;
        int32_t len = uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()), buf,
                                             sizeof buf, &info, &status);
        std::string big;
        const char* result = buf;
        // On overflow ICU returns the length it needs, so the second call gets a buffer of that
        // size. `status` must be reset first, because ICU functions return at once when they are
        // handed a failure. The missing room for a closing NUL gives a warning, not a failure.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            big.resize(static_cast<std::size_t>(len));
            status = U_ZERO_ERROR;
            info = UIDNA_INFO_INITIALIZER;
            len = uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()), big.data(),
                                         len, &info, &status);
            result = big.data();
        }
        if (U_FAILURE(status)) return false;
        // The URL Standard turns off the hyphen checks and DNS length checks; ICU reports them
        // anyway, so those errors are set aside here.
        constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
        if (info.errors & ~kIgnored) return false;
        out.append(result, static_cast<std::size_t>(len));
    }
    // An empty result is failure.
    if (out.size() == start) return false;
    return true;
}

}  // namespace

// Appends the serialized host to `out`, which may already hold earlier text, and returns false on
// failure. `kind` is set only on success. An empty input is the empty host in the opaque branch
// but fails as a domain.
bool parse_host(std::string_view input, bool not_special, std::string& out, HostKind& kind) {
    const std::size_t start = out.size();
    // 1. An IPv6 address in brackets.
    if (!input.empty() && input[0] == '[') {
        // The size check keeps a lone "[" out and makes sure that removing both brackets cannot
        // underflow.
        if (input.size() < 2 || input.back() != ']') return false;
        std::array<std::uint16_t, 8> address;
        if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return false;
        serialize_ipv6(address, out);
        kind = HostKind::ipv6;
        return true;
    }
    // 2. The opaque host of a non-special URL: forbidden host code points fail, the rest is
    // percent-encoded with the C0 control set.
    if (not_special) {
        for (char ch : input) {
            unsigned char b = static_cast<unsigned char>(ch);
            if (kForbiddenHost[b]) return false;
            // Covers DEL and the bytes of non-ASCII characters, so 0xc3 becomes "%C3". "%" passes
            // through, which leaves existing escapes as they are.
            if (b < 0x20 || b > 0x7e) {
                out.push_back('%');
                out.push_back(kHexUpper[b >> 4]);
                out.push_back(kHexUpper[b & 15]);
            } else {
                out.push_back(ch);
            }
        }
        kind = input.empty() ? HostKind::empty : HostKind::opaque;
        return true;
    }
    // 4. Percent-decode, then read as UTF-8 with invalid sequences replaced.
    std::string decoded_storage;
    // May come to view `decoded_storage`, so that string is declared outside the block and lives
    // as long as the view.
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        std::string bytes;
        percent_decode(input, bytes);
        if (is_valid_utf8(bytes)) {
            decoded_storage = std::move(bytes);
        } else {
            append_utf8_replacing_invalid(bytes, decoded_storage);
        }
        domain = decoded_storage;
    }
    // 5-6. Domain to ASCII.
    if (!domain_to_ascii(domain, out)) {
        out.resize(start);
        return false;
    }
    std::string_view ascii = std::string_view(out).substr(start);
    // 7. Forbidden domain code points.
    for (char ch : ascii) {
        // This has to follow the mapping to ASCII, which can itself produce a forbidden character:
        // a full-width percent sign becomes "%".
        if (kForbiddenDomain[static_cast<unsigned char>(ch)]) {
            out.resize(start);
            return false;
        }
    }
    // 8. A domain that ends in a number is an IPv4 address.
    if (ends_in_a_number(ascii)) {
        std::uint32_t address;
        // `ascii` is a view into `out`, so the address must be parsed before `out` is cut back and
        // rewritten.
        bool ok = parse_ipv4(ascii, address);
        out.resize(start);
        if (!ok) return false;
        serialize_ipv4(address, out);
        kind = HostKind::ipv4;
        return true;
    }
    kind = HostKind::domain;
    return true;
}

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // With `<=`, a query that ends in "&" gets one more turn with an empty sequence, which is
    // skipped.
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        std::string_view sequence = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!sequence.empty()) {
            std::size_t eq = sequence.find('=');
            // Without "=", `eq` is npos and the whole sequence becomes the name.
            std::string_view name = sequence.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1);
            auto decode = [](std::string_view text) {
                std::string plus;
                plus.reserve(text.size());
                // Plus signs are replaced before the escapes are decoded, so that "%2B" still
                // gives a plus: "x+y%2Bz" reads as "x y+z".
                for (char ch : text) plus.push_back(ch == '+' ? ' ' : ch);
                std::string bytes;
                percent_decode(plus, bytes);
                std::string result;
                append_utf8_replacing_invalid(bytes, result);
                return result;
            };
            pairs.emplace_back(decode(name), decode(value));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return pairs;
}

}  // namespace whatwg::detail
