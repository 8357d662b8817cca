// Reading arguments by key and kind, with the framework's texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <fw/args.h>

namespace {

enum class Kind { text, optional_text, f64, f32, u64 };

struct ArgCase {
    const char* name;
    const char* arguments;  // JSON text; nullptr for a bytes payload
    Kind kind;
    const char* key;
    const char* value;  // JSON text of the value read ("null" for not given); nullptr on error
    const char* error;  // the detail after "invalid args `<key>` for command `cmd`: "
};

fw::Result<fw::Json> read(const fw::Args& args, Kind kind, const char* key) {
    const auto wrap = [](auto result) -> fw::Result<fw::Json> {
        if (!result) return std::unexpected(result.error());
        if constexpr (requires { result->has_value(); }) {
            if (!result->has_value()) return fw::Json(nullptr);
            return fw::Json(**result);
        } else {
            return fw::Json(*result);
        }
    };
    switch (kind) {
    case Kind::text:
        return wrap(args.text(key));
    case Kind::optional_text:
        return wrap(args.optional_text(key));
    case Kind::f64:
        return wrap(args.optional_f64(key));
    case Kind::f32:
        return wrap(args.optional_f32(key));
    case Kind::u64:
        return wrap(args.optional_u64(key));
    }
    return fw::Json(nullptr);
}

class ArgumentKinds : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentKinds, ReadsOrRefusesWithTheFrameworksText) {
    const ArgCase& c = GetParam();
    fw::Payload payload = c.arguments ? fw::Payload::json(fw::Json::parse(c.arguments))
                                      : fw::Payload::bytes({1, 2, 3});
    const fw::Args args("cmd", std::move(payload));
    const auto result = read(args, c.kind, c.key);
    if (c.value) {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, fw::Json::parse(c.value));
    } else {
        ASSERT_FALSE(result.has_value()) << result->dump();
        EXPECT_EQ(result.error(), std::string("invalid args `") + c.key + "` for command `cmd`: " + c.error);
    }
}

constexpr const char* kMissing = nullptr;  // readability: no value, an error instead
const char kBytes[] = "command cmd expected a value for key k but the IPC call used a bytes payload";

INSTANTIATE_TEST_SUITE_P(
    Keys, ArgumentKinds,
    testing::Values(
        // text
        ArgCase{"text_given", R"({"k":"hello"})", Kind::text, "k", R"("hello")", nullptr},
        ArgCase{"text_empty", R"({"k":""})", Kind::text, "k", R"("")", nullptr},
        ArgCase{"text_absent", R"({"other":"x"})", Kind::text, "k", kMissing, "command cmd missing required key k"},
        ArgCase{"text_null", R"({"k":null})", Kind::text, "k", kMissing, "invalid type: null, expected a string"},
        ArgCase{"text_number", R"({"k":5})", Kind::text, "k", kMissing, "invalid type: integer, expected a string"},
        ArgCase{"text_object", R"({"k":{}})", Kind::text, "k", kMissing, "invalid type: object, expected a string"},
        ArgCase{"text_args_array", R"(["hello"])", Kind::text, "k", kMissing, "command cmd missing required key k"},
        ArgCase{"text_args_string", R"("hello")", Kind::text, "k", kMissing, "command cmd missing required key k"},
        ArgCase{"text_args_null", "null", Kind::text, "k", kMissing, "command cmd missing required key k"},
        ArgCase{"text_bytes", nullptr, Kind::text, "k", kMissing, kBytes},
        ArgCase{"text_key_other_case", R"({"K":"x"})", Kind::text, "k", kMissing, "command cmd missing required key k"},
        // optional text
        ArgCase{"optional_text_given", R"({"k":"fa"})", Kind::optional_text, "k", R"("fa")", nullptr},
        ArgCase{"optional_text_absent", R"({})", Kind::optional_text, "k", "null", nullptr},
        ArgCase{"optional_text_null", R"({"k":null})", Kind::optional_text, "k", "null", nullptr},
        ArgCase{"optional_text_bool", R"({"k":true})", Kind::optional_text, "k", kMissing,
                "invalid type: boolean, expected a string"},
        ArgCase{"optional_text_args_array", R"([1])", Kind::optional_text, "k", "null", nullptr},
        ArgCase{"optional_text_bytes", nullptr, Kind::optional_text, "k", kMissing, kBytes},
        // 64-bit float
        ArgCase{"f64_integer", R"({"k":800})", Kind::f64, "k", "800.0", nullptr},
        ArgCase{"f64_fraction", R"({"k":640.5})", Kind::f64, "k", "640.5", nullptr},
        ArgCase{"f64_negative", R"({"k":-3})", Kind::f64, "k", "-3.0", nullptr},
        ArgCase{"f64_absent", R"({})", Kind::f64, "k", "null", nullptr},
        ArgCase{"f64_null", R"({"k":null})", Kind::f64, "k", "null", nullptr},
        ArgCase{"f64_text", R"({"k":"800"})", Kind::f64, "k", kMissing, "invalid type: string, expected a number"},
        ArgCase{"f64_array", R"({"k":[800]})", Kind::f64, "k", kMissing, "invalid type: array, expected a number"},
        ArgCase{"f64_args_string", R"("800")", Kind::f64, "k", "null", nullptr},
        ArgCase{"f64_bytes", nullptr, Kind::f64, "k", kMissing, kBytes},
        // 32-bit float
        ArgCase{"f32_fraction", R"({"k":1.25})", Kind::f32, "k", "1.25", nullptr},
        ArgCase{"f32_integer", R"({"k":2})", Kind::f32, "k", "2.0", nullptr},
        ArgCase{"f32_absent", R"({})", Kind::f32, "k", "null", nullptr},
        ArgCase{"f32_null", R"({"k":null})", Kind::f32, "k", "null", nullptr},
        ArgCase{"f32_text", R"({"k":"fast"})", Kind::f32, "k", kMissing, "invalid type: string, expected a number"},
        ArgCase{"f32_bool", R"({"k":false})", Kind::f32, "k", kMissing, "invalid type: boolean, expected a number"},
        ArgCase{"f32_array", R"({"k":[]})", Kind::f32, "k", kMissing, "invalid type: array, expected a number"},
        ArgCase{"f32_object", R"({"k":{"v":1}})", Kind::f32, "k", kMissing, "invalid type: object, expected a number"},
        ArgCase{"f32_out_of_range", R"({"k":1e300})", Kind::f32, "k", kMissing,
                "invalid value: number out of range for a 32-bit float"},
        ArgCase{"f32_bytes", nullptr, Kind::f32, "k", kMissing, kBytes},
        // unsigned 64-bit integer
        ArgCase{"u64_integer", R"({"k":4096})", Kind::u64, "k", "4096", nullptr},
        ArgCase{"u64_zero", R"({"k":0})", Kind::u64, "k", "0", nullptr},
        ArgCase{"u64_max", R"({"k":18446744073709551615})", Kind::u64, "k", "18446744073709551615", nullptr},
        ArgCase{"u64_absent", R"({})", Kind::u64, "k", "null", nullptr},
        ArgCase{"u64_null", R"({"k":null})", Kind::u64, "k", "null", nullptr},
        ArgCase{"u64_fraction", R"({"k":1.5})", Kind::u64, "k", kMissing,
                "invalid type: floating point number, expected an unsigned 64-bit integer"},
        ArgCase{"u64_point_zero", R"({"k":2.0})", Kind::u64, "k", kMissing,
                "invalid type: floating point number, expected an unsigned 64-bit integer"},
        ArgCase{"u64_exponent", R"({"k":1e3})", Kind::u64, "k", kMissing,
                "invalid type: floating point number, expected an unsigned 64-bit integer"},
        ArgCase{"u64_negative", R"({"k":-1})", Kind::u64, "k", kMissing,
                "invalid value: negative integer, expected an unsigned 64-bit integer"},
        ArgCase{"u64_beyond_range", R"({"k":18446744073709551616})", Kind::u64, "k", kMissing,
                "invalid type: floating point number, expected an unsigned 64-bit integer"},
        ArgCase{"u64_text", R"({"k":"5"})", Kind::u64, "k", kMissing,
                "invalid type: string, expected an unsigned 64-bit integer"},
        ArgCase{"u64_args_array", R"([5])", Kind::u64, "k", "null", nullptr},
        ArgCase{"u64_bytes", nullptr, Kind::u64, "k", kMissing, kBytes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Args, TheErrorNamesKeyAndCommandInTheirPlaces) {
    const fw::Args args("tts_speak", fw::Payload::json(fw::Json::object()));
    EXPECT_EQ(args.text("text").error(),
              "invalid args `text` for command `tts_speak`: command tts_speak missing required key text");
}

TEST(Args, CopiesShareOnePayloadAndReadOnAnyThread) {
    const std::string big(2 * 1024 * 1024, 'A');
    const fw::Args original("pelun_update_chunk", fw::Payload::json(fw::Json{{"data", big}}));
    const fw::Args copy = original;
    EXPECT_EQ(&copy.payload(), &original.payload());
    fw::Result<std::string> read_elsewhere;
    std::thread([&] { read_elsewhere = copy.text("data"); }).join();
    ASSERT_TRUE(read_elsewhere.has_value());
    EXPECT_EQ(*read_elsewhere, big);
}

}  // namespace
