#include "base64.h"

#include <array>
#include <bit>
#include <cstring>

namespace pelun {
namespace {

// What a byte of the text means: a symbol's value (0 to 63), or one of these marks.
constexpr std::uint8_t kSkip = 0x40;  // white space
constexpr std::uint8_t kEnd = 0x41;   // "=": the end of the input
constexpr std::uint8_t kBad = 0x80;   // outside the alphabet

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kBad);
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = static_cast<std::uint8_t>(i);
        table['a' + i] = static_cast<std::uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(52 + i);
    table['+'] = 62;
    table['/'] = 63;
    for (const char c : {'\t', '\n', '\r', ' '}) table[static_cast<unsigned char>(c)] = kSkip;
    table['='] = kEnd;
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// For the fast path: the value of a symbol at position k of a group of four, already shifted
// into its place in the group's 24 bits, and a bit above them for anything that is not a symbol.
constexpr std::uint32_t kNotSymbol = 1u << 24;

constexpr std::array<std::uint32_t, 256> make_placed(int position) {
    std::array<std::uint32_t, 256> placed{};
    for (int c = 0; c < 256; ++c) {
        const std::uint8_t value = kTable[c];
        placed[c] = value < 64 ? std::uint32_t{value} << (18 - 6 * position) : kNotSymbol;
    }
    return placed;
}

constexpr std::array<std::uint32_t, 256> kPlaced0 = make_placed(0);
constexpr std::array<std::uint32_t, 256> kPlaced1 = make_placed(1);
constexpr std::array<std::uint32_t, 256> kPlaced2 = make_placed(2);
constexpr std::array<std::uint32_t, 256> kPlaced3 = make_placed(3);

// The 24 bits of four symbols, or a value with kNotSymbol set.
inline std::uint32_t group(const unsigned char* in) {
    return kPlaced0[in[0]] | kPlaced1[in[1]] | kPlaced2[in[2]] | kPlaced3[in[3]];
}

// Room for the bytes written as a whole word by the fast path beyond the last decoded byte.
constexpr std::size_t kSlack = 8;

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    std::vector<std::uint8_t> bytes(3 * (length / 4) + 3 + kSlack);
    std::uint8_t* out = bytes.data();

    std::uint32_t pending = 0;  // bits not yet written, in the low `pending_bits` bits
    int pending_bits = 0;
    std::size_t i = 0;
    while (i < length) {
        // Fast path: eight symbols in a row, with nothing pending, make six whole bytes.
        if (pending_bits == 0 && length - i >= 8) {
            const std::uint32_t first = group(in + i);
            const std::uint32_t second = group(in + i + 4);
            if (((first | second) & kNotSymbol) == 0) {
                // The 48 bits, most significant first, as the top of a big-endian word.
                std::uint64_t word = ((std::uint64_t{first} << 24) | second) << 16;
                if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
                std::memcpy(out, &word, sizeof word);
                out += 6;
                i += 8;
                continue;
            }
        }
        const std::uint8_t value = kTable[in[i++]];
        if (value < 64) {
            pending = (pending << 6) | value;
            pending_bits += 6;
            if (pending_bits >= 8) {
                pending_bits -= 8;
                *out++ = static_cast<std::uint8_t>(pending >> pending_bits);
                pending &= (1u << pending_bits) - 1;
            }
        } else if (value == kSkip) {
            continue;
        } else if (value == kEnd) {
            break;
        } else {
            return std::unexpected("bad base64");
        }
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

}  // namespace pelun
