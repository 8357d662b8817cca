/*
 * Checks decode_base64 in two ways: against a table of texts with their bytes or a refusal, and by
 * a round trip through an encoder written here. The table pins down padding, white space,
 * incomplete groups and foreign bytes. The round trip varies the length and moves a line break
 * through the start of the text. The encoder shares no code with the decoder, so a decoding error
 * is not cancelled by a matching one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varesk/base64.h"

namespace pelun {
namespace {

struct Base64Case {
    // Also used as the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char* label;
    std::string text;
    std::string bytes;  // what the text decodes to; ignored when `fails`
    // The default lets rows that decode leave the field out.
    bool fails = false;
};

using namespace std::string_literals;

// "=" ends the reading, so even "*" after it is accepted. A lone symbol carries six bits, too few
// for a byte, and gives nothing without an error. "QUI" carries 18 bits: two bytes, with the last
// two bits dropped. Rows that contain a NUL need the `s` suffix to keep their full length.
const Base64Case kBase64Cases[] = {
    {"three_bytes", "QUJD", "ABC"},
    {"white_space_inside_and_at_the_end", "QU JD\n", "ABC"},
    {"every_white_space_kind", "\tQ\rU\nJ D ", "ABC"},
    {"two_padding_symbols", "QQ==", "A"},
    {"one_padding_symbol_then_anything", "QQ=*not read at all\x80", "A"},
    {"padding_ends_the_input_midway", "QUJD=QUJD", "ABC"},
    {"lone_symbol", "Q", ""},
    {"two_symbols_without_padding", "QUI", "AB"},
    {"empty", "", ""},
    {"only_white_space", " \n\t\r", ""},
    {"last_two_symbols_of_the_alphabet", "+/+/", "\xfb\xff\xbf"},
    {"zero_bytes", "AAAA", "\0\0\0"s},
    {"long_run_through_the_fast_path", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY", "ABCDEFGHIJKLMNOPQRSTUVWX"},
    {"white_space_in_a_long_run", "QUJDREVG\nR0hJSktM TU5PUFFS", "ABCDEFGHIJKLMNOPQR"},
    {"white_space_off_the_group_boundary", "QUJ DREVGR0hJSktM", "ABCDEFGHIJKL"},
    {"asterisk", "QU*D", "", true},
    {"asterisk_deep_in_a_long_run", "QUJDREVGR0hJSkt*", "", true},
    {"url_safe_alphabet", "QU-_", "", true},
    {"byte_128", "QUJD\x80", "", true},
    {"byte_255", "\xffQUJD", "", true},
    {"utf8_letter", "QU\xd9\xbe", "", true},
    {"nul", "QU\0JD"s, "", true},
    {"vertical_tab", "QU\vJD", "", true},
};

class DecodeBase64 : public testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64, DecodesOrRefuses) {
    const Base64Case& c = GetParam();
    auto decoded = decode_base64(c.text);
    if (c.fails) {
        // `error()` may be read only when there is no value, so this check has to stop the test,
        // not just record a failure.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), "bad base64");
    } else {
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeBase64, testing::ValuesIn(kBase64Cases),
                         [](const auto& info) { return std::string(info.param.label); });

// Every byte value, at every offset against the fast path's groups, against a plain encoder.
std::string encode(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::size_t i = 0;
    // Stops with 0, 1 or 2 bytes left over, which the branches below pad.
    for (; i + 3 <= bytes.size(); i += 3) {
        // Without the casts, a byte from 0x80 up could be negative as a plain char and set the
        // bits above its place. "ABC" gives 0x414243, split into 16, 20, 9 and 3: "QUJD".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) text += kAlphabet[(v >> shift) & 63];
    }
    // One byte fills two symbols, with four zero bits at the end: "A" gives "QQ==".
    if (bytes.size() - i == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += "==";
    } else if (bytes.size() - i == 2) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        for (int shift : {18, 12, 6}) text += kAlphabet[(v >> shift) & 63];
        text += "=";
    }
    return text;
}

TEST(DecodeBase64Whole, RoundTripsEveryByteAtEveryLengthAndBreak) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Steps of 7 run through the remainders 0, 1 and 2 modulo 3, so both kinds of padding and none
    // occur.
    for (std::size_t length = 0; length <= all.size(); length += 7) {
        // Taking the tail puts the high byte values into the short lengths too: length 7 is 249 to
        // 255.
        const std::string bytes = all.substr(all.size() - length);
        const std::string text = encode(bytes);
        // `substr` throws when its start lies past the end, so the cut is bounded by the text's
        // size; for the empty text the line break is the whole input.
        for (std::size_t cut = 0; cut <= std::min<std::size_t>(text.size(), 11); ++cut) {
            const std::string broken = text.substr(0, cut) + "\r\n" + text.substr(cut);
            auto decoded = decode_base64(broken);
            ASSERT_TRUE(decoded.has_value()) << "length " << length << " break at " << cut;
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes) << "length " << length << " break at " << cut;
        }
    }
}

}  // namespace
}  // namespace pelun
