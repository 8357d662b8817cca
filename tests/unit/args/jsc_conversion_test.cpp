// The conversion of real JavaScript values, made by evaluating scripts in a JSCContext, into the
// JSON arguments and bytes payloads that commands read.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <string>
#include <vector>

#include <fw/args.h>

namespace {

// Every test gets its own context, so a name that one script declares with let or const, such as v
// or o, cannot clash with the same name in the next case.
class JscConversion : public testing::Test {
protected:
    void SetUp() override { context_ = jsc_context_new(); }
    void TearDown() override { g_object_unref(context_); }

    // Evaluates a script and converts its value; the value reference is dropped afterwards.
    fw::Result<fw::Payload> payload_of(const std::string& script) {
        // The length is passed along, so the script is not measured by its terminator. The call
        // returns a reference that the caller owns, hence the unref below. Callers read the
        // payload after that reference is gone, so the payload must not depend on it.
        JSCValue* value = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
        // A script that throws reports it through the context, not through the return value.
        // Without this check a mistyped script could pass for one that gives undefined, which
        // converts to null.
        EXPECT_EQ(jsc_context_get_exception(context_), nullptr) << script;
        auto payload = fw::payload_from_jsc(value);
        g_object_unref(value);
        return payload;
    }

    // The checks are EXPECT because ASSERT needs a function that returns void. A failed conversion
    // is recorded and then stands in as JSON null, so even a case that expects null still fails.
    fw::Json json_of(const std::string& script) {
        auto payload = payload_of(script);
        EXPECT_TRUE(payload.has_value()) << script << ": " << (payload ? "" : payload.error());
        if (!payload) return nullptr;
        EXPECT_FALSE(payload->is_bytes()) << script;
        return payload->json();
    }

    JSCContext* context_ = nullptr;
};

// The type is listed apart from the text because equal numbers can be held as unsigned, signed or
// float, and commands read them by kind.
struct ConversionCase {
    const char* name;
    const char* script;
    const char* json;  // the expected JSON text
    fw::Json::value_t type;
};

class JscValues : public JscConversion, public testing::WithParamInterface<ConversionCase> {};

TEST_P(JscValues, ConvertAsJsonWouldWithIntegersKept) {
    const ConversionCase& c = GetParam();
    const fw::Json json = json_of(c.script);
    EXPECT_EQ(json, fw::Json::parse(c.json)) << json.dump();
    EXPECT_EQ(json.type(), c.type) << json.dump();
}

using T = fw::Json::value_t;
// Whole numbers from 0 up become unsigned, negative ones signed, and the rest float. 2**63 is one
// past the signed maximum and still fits unsigned; 2**64 is one past the unsigned maximum and
// falls back to float. Undefined, functions and symbols vanish as object members, while undefined,
// functions and holes turn into null inside an array, which keeps the later indexes in place.
// Buffers below the top level get no bytes treatment: an ArrayBuffer becomes {} and a typed array
// an object keyed by index.
INSTANTIATE_TEST_SUITE_P(
    Values, JscValues,
    testing::Values(
        ConversionCase{"integer", "3", "3", T::number_unsigned},
        ConversionCase{"negative_integer", "-1", "-1", T::number_integer},
        ConversionCase{"fraction", "1.5", "1.5", T::number_float},
        ConversionCase{"integral_written_with_point", "2.0", "2", T::number_unsigned},
        ConversionCase{"negative_zero", "-0", "0", T::number_unsigned},
        ConversionCase{"two_to_the_63", "2**63", "9223372036854775808", T::number_unsigned},
        ConversionCase{"minus_two_to_the_63", "-(2**63)", "-9223372036854775808", T::number_integer},
        ConversionCase{"two_to_the_64", "2**64", "18446744073709551616.0", T::number_float},
        ConversionCase{"not_a_number", "NaN", "null", T::null},
        ConversionCase{"infinity", "-Infinity", "null", T::null},
        ConversionCase{"undefined", "undefined", "null", T::null},
        ConversionCase{"null", "null", "null", T::null},
        ConversionCase{"boolean", "true", "true", T::boolean},
        ConversionCase{"unicode_string", "'سلام \\u{1F600}'", "\"سلام 😀\"", T::string},
        ConversionCase{"object_drops_what_json_drops",
                       "({b: 1, a: 'x', u: undefined, f() {}, s: Symbol('s')})", R"({"a":"x","b":1})", T::object},
        ConversionCase{"array_nulls_what_json_drops", "[1, undefined, () => 1, null]", "[1,null,null,null]",
                       T::array},
        ConversionCase{"array_holes", "[, 1]", "[null,1]", T::array},
        ConversionCase{"nested", "({a: {b: [{c: true, d: -2.5}]}})", R"({"a":{"b":[{"c":true,"d":-2.5}]}})",
                       T::object},
        ConversionCase{"nested_buffer", "({x: new ArrayBuffer(4)})", R"({"x":{}})", T::object},
        ConversionCase{"nested_typed_array", "({x: new Uint8Array([7, 8])})", R"({"x":{"0":7,"1":8}})", T::object},
        ConversionCase{"window_ctl_arguments", "({op: 'resize', width: 800, height: 600.5})",
                       R"({"height":600.5,"op":"resize","width":800})", T::object},
        ConversionCase{"empty_object", "({})", "{}", T::object}),
    [](const auto& info) { return std::string(info.param.name); });

// The script carries the escape, not a raw NUL, so the character first exists inside JavaScript.
// The expected string is built with its length of 3; from the literal alone it would end after
// "a", which is also what a conversion through a plain C string would give.
TEST_F(JscConversion, StringsKeepEmbeddedNulCharacters) {
    const fw::Json json = json_of("'a\\u0000b'");
    ASSERT_TRUE(json.is_string());
    EXPECT_EQ(json.get<std::string>(), std::string("a\0b", 3));
}

// Four characters repeated 768 * 1024 times make 3145728, which is 3 MiB. Checking the size, the
// head and the tail finds a cut without printing the whole string on failure.
TEST_F(JscConversion, ALargeStringArrivesWhole) {
    const fw::Json json = json_of("({data: 'QUJD'.repeat(768 * 1024)})");
    ASSERT_TRUE(json["data"].is_string());
    // The reference points into json, which has to stay alive while data is read.
    const std::string& data = json["data"].get_ref<const std::string&>();
    ASSERT_EQ(data.size(), 3u * 1024 * 1024);
    EXPECT_EQ(data.substr(0, 8), "QUJDQUJD");
    EXPECT_EQ(data.substr(data.size() - 4), "QUJD");
}

struct BytesCase {
    const char* name;
    const char* script;
    std::vector<std::uint8_t> bytes;
};

class JscBytes : public JscConversion, public testing::WithParamInterface<BytesCase> {};

TEST_P(JscBytes, BecomeABytesPayload) {
    const BytesCase& c = GetParam();
    auto payload = payload_of(c.script);
    ASSERT_TRUE(payload.has_value()) << payload.error();
    ASSERT_TRUE(payload->is_bytes());
    EXPECT_EQ(std::vector<std::uint8_t>(payload->bytes().begin(), payload->bytes().end()), c.bytes);
    // A payload is either bytes or JSON; for bytes the JSON side reads as null.
    EXPECT_TRUE(payload->json().is_null());
}

// A view yields its own range and not the whole buffer behind it: subarray(1, 3) takes the
// elements at 1 and 2, so {2, 3}, and offset 2 into {5, 6, 7, 8} leaves {7, 8}. Elements come out
// in memory order, so 0x0201 gives 1, 2 on a little-endian machine. An empty buffer is still a
// bytes payload.
INSTANTIATE_TEST_SUITE_P(
    Payloads, JscBytes,
    testing::Values(BytesCase{"array_buffer", "new Uint8Array([9, 8, 7]).buffer", {9, 8, 7}},
                    BytesCase{"empty_array_buffer", "new ArrayBuffer(0)", {}},
                    BytesCase{"uint8_array", "new Uint8Array([1, 2, 3])", {1, 2, 3}},
                    BytesCase{"sub_array", "new Uint8Array([1, 2, 3, 4, 5]).subarray(1, 3)", {2, 3}},
                    BytesCase{"view_with_offset", "new Uint8Array(new Uint8Array([5, 6, 7, 8]).buffer, 2)", {7, 8}},
                    BytesCase{"uint16_array", "new Uint16Array([0x0201, 0x0403])", {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JscConversion, ABytesPayloadRefusesEveryKey) {
    auto payload = payload_of("new Uint8Array([1])");
    ASSERT_TRUE(payload.has_value());
    const fw::Args args("pelun_update_chunk", std::move(*payload));
    EXPECT_EQ(args.text("data").error(),
              "invalid args `data` for command `pelun_update_chunk`: command pelun_update_chunk expected a value "
              "for key data but the IPC call used a bytes payload");
}

// There are two layers here: the outer result fails on a value of the wrong kind, and the inner
// optional holds the number. So 1.5 and -1 must be errors and not pass for an absent key.
TEST_F(JscConversion, UnsignedKindThroughARealValue) {
    auto payload = payload_of("({a: 1.5, b: -1, c: 7, d: 7.0})");
    ASSERT_TRUE(payload.has_value());
    const fw::Args args("pelun_update_begin", std::move(*payload));
    EXPECT_FALSE(args.optional_u64("a").has_value());
    EXPECT_FALSE(args.optional_u64("b").has_value());
    EXPECT_EQ(args.optional_u64("c").value(), std::optional<std::uint64_t>(7));
    // JavaScript has one number type: 7.0 is the same value as 7.
    EXPECT_EQ(args.optional_u64("d").value(), std::optional<std::uint64_t>(7));
}

struct LimitCase {
    const char* name;
    const char* script;
    const char* error;  // empty: converts
};

class JscLimits : public JscConversion, public testing::WithParamInterface<LimitCase> {};

TEST_P(JscLimits, EndInAnErrorInsteadOfAHang) {
    const LimitCase& c = GetParam();
    auto payload = payload_of(c.script);
    if (std::string(c.error).empty()) {
        EXPECT_TRUE(payload.has_value()) << payload.error();
    } else {
        ASSERT_FALSE(payload.has_value());
        EXPECT_EQ(payload.error(), c.error);
    }
}

// The loop wraps 0 in i arrays, so 128 levels pass and 129 do not. A cycle has no end and meets
// the same depth limit. The shared arrays are only 41 levels deep but would unfold to 2^40 zeros,
// so the depth limit cannot stop them and the count of values, 2^20, has to.
INSTANTIATE_TEST_SUITE_P(
    Limits, JscLimits,
    testing::Values(
        LimitCase{"depth_128", "let v = 0; for (let i = 0; i < 128; i++) v = [v]; v", ""},
        LimitCase{"depth_129", "let v = 0; for (let i = 0; i < 129; i++) v = [v]; v",
                  "arguments nest deeper than 128 levels"},
        LimitCase{"cycle", "const o = {}; o.self = o; o", "arguments nest deeper than 128 levels"},
        LimitCase{"shared_halves", "let a = [0]; for (let i = 0; i < 40; i++) a = [a, a]; a",
                  "arguments hold more than 1048576 values"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
