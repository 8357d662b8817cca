// The edge of a blocking task that answers a page call.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <fw/invoke.h>

namespace pelun {

// Runs `body` and settles the call with its outcome. A body that throws settles it with `failed`
// followed by what it threw, and the process goes on.
template <class Body>
void settle_from_blocking_task(const fw::Responder& responder, const char* failed, Body&& body) {
    try {
        responder.settle(std::forward<Body>(body)());
    } catch (const std::exception& thrown) {
        responder.reject(std::string(failed) + ": " + thrown.what());
    } catch (...) {
        responder.reject(failed);
    }
}

}  // namespace pelun
