// The value types shared by every part of the framework: JSON values and results that carry either
// a value or the error text a page receives.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace fw {

// Objects built as maps keep their keys in byte order (std::map underneath).
using Json = nlohmann::json;

// A value or the error text that reaches the caller unchanged. `Result<void>` is an operation.
template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for the failure branch: `return fw::fail("text");`.
inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace fw
