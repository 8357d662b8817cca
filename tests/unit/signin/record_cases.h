#pragma once

// Record texts as another shell (or a damaged vault) may hold them, with what loading each
// must give. Shared by the unit test of the reader and the vault round trip.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace signin_test {

struct Expected {
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at;
};

struct RecordCase {
    std::string name;
    std::string text;
    std::optional<Expected> loads;  // nullopt: the text is not a valid record
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

inline const std::string kToken16 = "abcdefghijklmnop";

inline std::string object_text(const std::string& v, const std::string& user,
                               const std::string& token, const std::string& tail = "") {
    return "{\"v\":" + v + ",\"user_id\":\"" + user + "\",\"refresh_token\":\"" + token + "\"" +
           tail + "}";
}

inline std::vector<RecordCase> record_cases() {
    const std::string good = object_text("1", "u_1-A", kToken16, ",\"updated_at\":1700000000000");
    const Expected good_value{"u_1-A", kToken16, 1700000000000};
    const std::string user64(64, 'u');
    const std::string user65(65, 'u');
    return {
        {"valid_object", good, good_value},
        {"white_space_around", " \t\r\n" + good + "\n \r\t", good_value},
        {"byte_order_mark", "\xEF\xBB\xBF" + good, std::nullopt},
        {"empty_object", "{}", std::nullopt},
        {"null", "null", std::nullopt},
        {"empty_array", "[]", std::nullopt},
        {"not_json", "signed in", std::nullopt},
        {"empty_text", "", std::nullopt},
        {"trailing_characters", good + "x", std::nullopt},
        {"trailing_second_value", good + "{}", std::nullopt},
        {"no_updated_at", object_text("1", "u1", kToken16), Expected{"u1", kToken16, 0}},
        {"extra_member_array", object_text("1", "u1", kToken16, ",\"extra\":[1,{\"a\":2}]"),
         Expected{"u1", kToken16, 0}},
        {"extra_member_object", object_text("1", "u1", kToken16, ",\"extra\":{\"a\":[]}"),
         Expected{"u1", kToken16, 0}},
        {"extra_member_twice", object_text("1", "u1", kToken16, ",\"x\":1,\"x\":2"),
         Expected{"u1", kToken16, 0}},
        {"nested_key_twice", object_text("1", "u1", kToken16, ",\"x\":{\"v\":1,\"v\":2}"),
         Expected{"u1", kToken16, 0}},
        {"v_twice", object_text("1", "u1", kToken16, ",\"v\":1"), std::nullopt},
        {"user_id_twice", object_text("1", "u1", kToken16, ",\"user_id\":\"u1\""), std::nullopt},
        {"updated_at_twice", object_text("1", "u1", kToken16, ",\"updated_at\":1,\"updated_at\":2"),
         std::nullopt},
        {"member_names_with_case", "{\"V\":1,\"user_id\":\"u1\",\"refresh_token\":\"" + kToken16 + "\"}",
         std::nullopt},
        {"missing_v", "{\"user_id\":\"u1\",\"refresh_token\":\"" + kToken16 + "\"}", std::nullopt},
        {"missing_token", "{\"v\":1,\"user_id\":\"u1\"}", std::nullopt},
        {"array_of_three", "[1,\"u1\",\"" + kToken16 + "\"]", Expected{"u1", kToken16, 0}},
        {"array_of_four", "[1,\"u1\",\"" + kToken16 + "\",42]", Expected{"u1", kToken16, 42}},
        {"array_of_two", "[1,\"u1\"]", std::nullopt},
        {"array_of_five", "[1,\"u1\",\"" + kToken16 + "\",42,0]", std::nullopt},
        {"array_wrong_kind", "[1,2,\"" + kToken16 + "\"]", std::nullopt},
        {"v_2", object_text("2", "u1", kToken16), std::nullopt},
        {"v_1_0", object_text("1.0", "u1", kToken16), std::nullopt},
        {"v_quoted", object_text("\"1\"", "u1", kToken16), std::nullopt},
        {"v_minus_1", object_text("-1", "u1", kToken16), std::nullopt},
        {"v_256", object_text("256", "u1", kToken16), std::nullopt},
        {"v_0", object_text("0", "u1", kToken16), std::nullopt},
        {"updated_at_fraction", object_text("1", "u1", kToken16, ",\"updated_at\":1.5"), std::nullopt},
        {"updated_at_quoted", object_text("1", "u1", kToken16, ",\"updated_at\":\"5\""), std::nullopt},
        {"updated_at_negative", object_text("1", "u1", kToken16, ",\"updated_at\":-5"),
         Expected{"u1", kToken16, -5}},
        {"updated_at_beyond_int64",
         object_text("1", "u1", kToken16, ",\"updated_at\":9223372036854775808"), std::nullopt},
        {"user_id_1_byte", object_text("1", "u", kToken16), Expected{"u", kToken16, 0}},
        {"user_id_64_bytes", object_text("1", user64, kToken16), Expected{user64, kToken16, 0}},
        {"user_id_65_bytes", object_text("1", user65, kToken16), std::nullopt},
        {"user_id_empty", object_text("1", "", kToken16), std::nullopt},
        {"user_id_blank", object_text("1", "u 1", kToken16), std::nullopt},
        {"user_id_full_stop", object_text("1", "u.1", kToken16), std::nullopt},
        {"user_id_escaped", object_text("1", "\\u0075\\u005f1", kToken16), Expected{"u_1", kToken16, 0}},
        {"user_id_escaped_full_stop", object_text("1", "u\\u002e1", kToken16), std::nullopt},
        {"token_15_bytes", object_text("1", "u1", std::string(15, 't')), std::nullopt},
        {"token_16_bytes", object_text("1", "u1", std::string(16, 't')),
         Expected{"u1", std::string(16, 't'), 0}},
        {"token_4096_bytes", object_text("1", "u1", std::string(4096, 't')),
         Expected{"u1", std::string(4096, 't'), 0}},
        {"token_4097_bytes", object_text("1", "u1", std::string(4097, 't')), std::nullopt},
        {"token_percent", object_text("1", "u1", kToken16 + "%"), std::nullopt},
        {"token_blank", object_text("1", "u1", kToken16 + " x"), std::nullopt},
        {"token_non_ascii_letter", object_text("1", "u1", kToken16 + "\xc3\xa9"), std::nullopt},
        {"token_every_allowed_sign", object_text("1", "u1", "AZaz09+/=._~-AZaz09"),
         Expected{"u1", "AZaz09+/=._~-AZaz09", 0}},
    };
}

}  // namespace signin_test
