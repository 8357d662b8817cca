// The panel's five sign-in commands: whether a shared session exists, signing the shared session
// in with an access token or a one-time ticket, and signing it out everywhere (optionally wiping
// this application's own browsing data too).
#pragma once

#include <filesystem>
#include <string_view>

#include "signin/signin_outcome.h"

namespace fw {
class Invoke;
}

namespace pelun {

// Answers {"signed_in": bool} at once, on the main thread (its vault read holds the loop).
void pelun_signin_state(fw::Invoke& call);

// Each starts the command's body as a task and returns at once; the body answers the call.
void spawn_signin_mint(fw::Invoke& call);
void spawn_signin_share(fw::Invoke& call);
void spawn_signin_forget(fw::Invoke& call);
void spawn_signin_forget_here(fw::Invoke& call);

// The blocking work of the commands, each with its own context and HTTP client. They take the
// device lock where they change the vault and write their own log line.
SigninOutcome mint_shared_record(std::string_view access, const std::filesystem::path& directory);
SigninOutcome adopt_shared_record(std::string_view ticket, const std::filesystem::path& directory);
// Whether a valid record was removed.
SigninOutcome forget_shared_record(const std::filesystem::path& directory);

}  // namespace pelun
