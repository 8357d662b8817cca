// The outcome of a sign-in command's work, and the edge of its blocking tasks.
#pragma once

#include <expected>
#include <string>

namespace pelun {

// True (or a boolean answer), or the failure word the page and the log get.
using SigninOutcome = std::expected<bool, std::string>;

// The answer for a blocking task that ended without a result.
inline constexpr char kWorkerWord[] = "worker";

// Runs a blocking task at the pool's edge: one that throws gives "worker" instead of taking the
// process down. Whatever the task held is released by the unwinding.
template <class Task>
SigninOutcome outcome_of_task(Task&& task) noexcept {
    try {
        return task();
    } catch (...) {
        return std::unexpected(std::string(kWorkerWord));
    }
}

}  // namespace pelun
