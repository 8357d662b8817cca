#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "shared_signin/record.h"
#include "shared_signin/server.h"

namespace pelun::signin {

// The failure words of the shared sign-in operations, as pages, logs and switches show them.
inline constexpr char kBusy[] = "busy";
inline constexpr char kNoVault[] = "no-vault";

// Everything one shared sign-in operation needs; built for the operation and dropped after it.
struct SigninContext {
    VaultEntryId vault;
    std::filesystem::path folder;
    std::chrono::nanoseconds lock_timeout;
    HttpClient client;
};

// The vault identifiers, `folder`, the 3 s lock time-out and a fresh client.
SigninContext make_signin_context(std::filesystem::path folder);

// Revokes, deletes and moves the sign-out marker forward, all under the device lock. Gives
// whether a valid record was removed, or "busy" / "no-vault".
std::expected<bool, std::string> shared_sign_out(SigninContext& context);

}  // namespace pelun::signin
