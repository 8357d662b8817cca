// The arguments of a page command and how commands read them by key.
//
// A page call carries one value: normally an object whose keys are the argument names, or raw
// bytes (an ArrayBuffer or a typed array). The command channel converts the message's JSCValue
// into a `Payload` on the main thread, after the access table has admitted the call:
//
//     fw::Result<fw::Payload> payload = fw::payload_from_jsc(message_value);
//     if (!payload) reject(payload.error());
//     fw::Args args(command_name, std::move(*payload));
//
// The conversion reads properties and strings straight from the JavaScript values; it never goes
// through a JSON text, which for a string of a few megabytes costs an order of magnitude more.
//
// Commands then read their keys in order and stop at the first failure, whose text is the reply:
//
//     auto text = args.text("text");            if (!text) return reject(text.error());
//     auto rate = args.optional_f32("rate");    if (!rate) return reject(rate.error());
//
// Every failure reads "invalid args `<key>` for command `<command>`: <detail>".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"

typedef struct _JSCValue JSCValue;

namespace fw {

// What a page sent: a JSON value, or raw bytes. Immutable once made.
class Payload {
public:
    // JSON null.
    Payload() = default;
    static Payload json(Json value);
    static Payload bytes(std::vector<std::uint8_t> data);

    bool is_bytes() const { return is_bytes_; }
    // The JSON value; null for a bytes payload.
    const Json& json() const { return json_; }
    // The bytes; empty for a JSON payload.
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    Json json_;
    std::vector<std::uint8_t> bytes_;
    bool is_bytes_ = false;
};

// Limits of the conversion. A page can build values that nest without end (a structured clone
// keeps cycles) or that share sub-values so that the tree they spell grows exponentially; the
// conversion stops at these limits instead of exhausting the stack or memory.
inline constexpr int kMaxArgsDepth = 128;
inline constexpr std::size_t kMaxArgsValues = std::size_t{1} << 20;

// Converts a JavaScript value to JSON as JSON.stringify would, with three differences that keep
// the value's meaning: a number without a fraction becomes a JSON integer (one in the signed or
// unsigned 64-bit range), strings keep embedded NUL characters, and the limits above give an error
// text instead of a hang. Undefined, functions and symbols are left out of objects and become null
// in arrays; NaN and the infinities become null; undefined itself becomes null.
Result<Json> json_from_jsc(JSCValue* value);

// As json_from_jsc, except that an ArrayBuffer or a typed array at the top becomes a bytes payload
// (a copy of the bytes it views).
Result<Payload> payload_from_jsc(JSCValue* value);

// The arguments of one call, read by key and kind. A plain value: copies share the payload, which
// is never changed, so an Args may be copied and read on any thread.
class Args {
public:
    Args(std::string command, Payload payload);

    const std::string& command() const { return command_; }
    const Payload& payload() const { return *payload_; }

    // A required string. Absent is "command <c> missing required key <k>"; null or another type
    // is a wrong-type detail.
    Result<std::string> text(std::string_view key) const;
    // An optional string: absent and null are nullopt.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    // Any JSON number, converted; absent and null are nullopt.
    Result<std::optional<double>> optional_f64(std::string_view key) const;
    // Any JSON number within the range of a 32-bit float, converted; absent and null are nullopt.
    Result<std::optional<float>> optional_f32(std::string_view key) const;
    // A non-negative JSON integer (no fraction, no exponent); absent and null are nullopt.
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;

    // The framework's argument error text.
    static std::string error(std::string_view key, std::string_view command, std::string_view detail);
    // The argument errors for a required key that is absent and for a key read from a call that
    // carries a raw byte body, for commands that read their arguments by hand.
    std::string missing_key(std::string_view key) const;
    std::string bytes_payload(std::string_view key) const;

private:
    // The key's value, null when the key is absent (or the arguments are not an object), or the
    // bytes-payload error.
    Result<const Json*> lookup(std::string_view key) const;

    std::string command_;
    std::shared_ptr<const Payload> payload_;
};

}  // namespace fw
