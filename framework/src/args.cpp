#include "fw/args.h"

#include <jsc/jsc.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "internal.h"

namespace fw {
namespace {

// Owns one reference to a JSCValue handed out by a getter.
struct ValueRef {
    explicit ValueRef(JSCValue* value) : value(value) {}
    ~ValueRef() {
        if (value) g_object_unref(value);
    }
    ValueRef(const ValueRef&) = delete;
    ValueRef& operator=(const ValueRef&) = delete;
    JSCValue* value;
};

// Integral numbers become JSON integers so that integer keys read as integers: a page cannot tell
// 3 from 3.0, and JavaScript has only the one number type.
Json number_json(double d) {
    if (!std::isfinite(d)) return nullptr;
    if (d == std::trunc(d)) {
        if (d >= 0 && d < 18446744073709551616.0) return Json(static_cast<std::uint64_t>(d));
        if (d < 0 && d >= -9223372036854775808.0) return Json(static_cast<std::int64_t>(d));
    }
    return Json(d);
}

class Converter {
public:
    // Nullopt for a value that JSON leaves out (undefined, functions, symbols).
    Result<std::optional<Json>> convert(JSCValue* value, int depth) {
        if (++values_ > kMaxArgsValues) {
            return fail("arguments hold more than " + std::to_string(kMaxArgsValues) + " values");
        }
        if (jsc_value_is_undefined(value) || jsc_value_is_function(value)) return std::optional<Json>();
        if (jsc_value_is_null(value)) return std::optional<Json>(nullptr);
        if (jsc_value_is_boolean(value)) return std::optional<Json>(static_cast<bool>(jsc_value_to_boolean(value)));
        if (jsc_value_is_number(value)) return std::optional<Json>(number_json(jsc_value_to_double(value)));
        if (jsc_value_is_string(value)) return std::optional<Json>(jsc_text(value));
        if (!jsc_value_is_object(value)) return std::optional<Json>();  // symbols, big integers
        if (depth >= kMaxArgsDepth) {
            return fail("arguments nest deeper than " + std::to_string(kMaxArgsDepth) + " levels");
        }
        if (jsc_value_is_array(value)) return array(value, depth + 1);
        return object(value, depth + 1);
    }

private:
    Result<std::optional<Json>> array(JSCValue* value, int depth) {
        ValueRef length_value(jsc_value_object_get_property(value, "length"));
        const double length = jsc_value_to_double(length_value.value);
        Json out = Json::array();
        for (guint index = 0; index < length; ++index) {
            ValueRef element(jsc_value_object_get_property_at_index(value, index));
            auto converted = convert(element.value, depth);
            if (!converted) return std::unexpected(std::move(converted.error()));
            out.push_back(converted->has_value() ? std::move(**converted) : Json(nullptr));
        }
        return std::optional<Json>(std::move(out));
    }

    Result<std::optional<Json>> object(JSCValue* value, int depth) {
        Json out = Json::object();
        gchar** names = jsc_value_object_enumerate_properties(value);
        for (gchar** name = names; name && *name; ++name) {
            ValueRef property(jsc_value_object_get_property(value, *name));
            auto converted = convert(property.value, depth);
            if (!converted) {
                g_strfreev(names);
                return std::unexpected(std::move(converted.error()));
            }
            if (converted->has_value()) out[*name] = std::move(**converted);
        }
        g_strfreev(names);
        return std::optional<Json>(std::move(out));
    }

    std::size_t values_ = 0;
};

std::string_view type_name(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer";
    case Json::value_t::number_float:
        return "floating point number";
    case Json::value_t::string:
        return "string";
    case Json::value_t::array:
        return "array";
    case Json::value_t::object:
        return "object";
    case Json::value_t::binary:
        return "binary data";
    case Json::value_t::discarded:
        break;
    }
    return "invalid value";
}

std::string wrong_type(const Json& value, std::string_view expected) {
    std::string detail = "invalid type: ";
    detail += type_name(value);
    detail += ", expected ";
    detail += expected;
    return detail;
}

}  // namespace

std::string jsc_text(JSCValue* value) {
    // The bytes form keeps NUL characters, which the C-string form would cut the text at.
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

Payload Payload::json(Json value) {
    Payload payload;
    payload.json_ = std::move(value);
    return payload;
}

Payload Payload::bytes(std::vector<std::uint8_t> data) {
    Payload payload;
    payload.bytes_ = std::move(data);
    payload.is_bytes_ = true;
    return payload;
}

Result<Json> json_from_jsc(JSCValue* value) {
    Converter converter;
    auto converted = converter.convert(value, 0);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return converted->has_value() ? std::move(**converted) : Json(nullptr);
}

Result<Payload> payload_from_jsc(JSCValue* value) {
    const std::uint8_t* data = nullptr;
    gsize size = 0;
    if (jsc_value_is_array_buffer(value)) {
        data = static_cast<const std::uint8_t*>(jsc_value_array_buffer_get_data(value, &size));
    } else if (jsc_value_is_typed_array(value)) {
        // The data pointer already points at the view's first element.
        gsize length = 0;
        data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(value, &length));
        size = jsc_value_typed_array_get_size(value);
    } else {
        auto json = json_from_jsc(value);
        if (!json) return std::unexpected(std::move(json.error()));
        return Payload::json(std::move(*json));
    }
    return Payload::bytes(data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>());
}

Args::Args(std::string command, Payload payload)
    : command_(std::move(command)), payload_(std::make_shared<const Payload>(std::move(payload))) {}

std::string Args::error(std::string_view key, std::string_view command, std::string_view detail) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += detail;
    return text;
}

std::string Args::missing_key(std::string_view key) const {
    std::string detail = "command " + command_ + " missing required key ";
    detail += key;
    return error(key, command_, detail);
}

std::string Args::bytes_payload(std::string_view key) const {
    std::string detail = "command " + command_ + " expected a value for key ";
    detail += key;
    detail += " but the IPC call used a bytes payload";
    return error(key, command_, detail);
}

Result<const Json*> Args::lookup(std::string_view key) const {
    if (payload_->is_bytes()) return fail(bytes_payload(key));
    const Json& arguments = payload_->json();
    if (!arguments.is_object()) return nullptr;
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

Result<std::string> Args::text(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value) return fail(missing_key(key));
    if (!(*value)->is_string()) return fail(error(key, command_, wrong_type(**value, "a string")));
    return (*value)->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value || (*value)->is_null()) return std::optional<std::string>();
    if (!(*value)->is_string()) return fail(error(key, command_, wrong_type(**value, "a string")));
    return std::optional<std::string>((*value)->get<std::string>());
}

Result<std::optional<double>> Args::optional_f64(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value || (*value)->is_null()) return std::optional<double>();
    if (!(*value)->is_number()) return fail(error(key, command_, wrong_type(**value, "a number")));
    return std::optional<double>((*value)->get<double>());
}

Result<std::optional<float>> Args::optional_f32(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!*value || (*value)->is_null()) return std::optional<float>();
    if (!(*value)->is_number()) return fail(error(key, command_, wrong_type(**value, "a number")));
    const double number = (*value)->get<double>();
    // Note: a number beyond the float range is refused rather than turned into an infinity; the
    // conversion of such a value is not defined in C++ and no caller means it.
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        return fail(error(key, command_, "invalid value: number out of range for a 32-bit float"));
    }
    return std::optional<float>(static_cast<float>(number));
}

Result<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(std::move(value.error()));
    const Json* json = *value;
    if (!json || json->is_null()) return std::optional<std::uint64_t>();
    if (json->is_number_unsigned()) return std::optional<std::uint64_t>(json->get<std::uint64_t>());
    if (json->is_number_integer()) {
        const auto number = json->get<std::int64_t>();
        if (number >= 0) return std::optional<std::uint64_t>(static_cast<std::uint64_t>(number));
        return fail(error(key, command_, "invalid value: negative integer, expected an unsigned 64-bit integer"));
    }
    return fail(error(key, command_, wrong_type(*json, "an unsigned 64-bit integer")));
}

}  // namespace fw
