// The shared sign-out: revoke, delete and move the marker forward, all under the device lock
// so that no shell writes a new record between the load and the delete.
#include "shared_signin/sign_out.h"

#include <algorithm>

#include "shared_signin/shared_folder.h"

namespace pelun::signin {

SigninContext make_signin_context(std::filesystem::path folder) {
    return SigninContext{shared_vault_entry(), std::move(folder), kLockTimeout,
                         signin_http_client()};
}

std::expected<bool, std::string> shared_sign_out(SigninContext& context) {
    auto lock = acquire_device_lock(context.folder, context.lock_timeout);
    if (!lock) return std::unexpected(std::string(kBusy));

    const auto loaded = load_shared_record(context.vault);
    if (!loaded) {
        release_device_lock(*lock);
        return std::unexpected(std::string(kNoVault));
    }
    const bool had_record = loaded->has_value();
    if (had_record) revoke_refresh_token(context.client, (*loaded)->refresh_token);

    // An item the record rules reject goes as well.
    if (!delete_shared_record(context.vault)) {
        release_device_lock(*lock);
        return std::unexpected(std::string(kNoVault));
    }

    std::error_code ignored;
    std::filesystem::create_directories(context.folder, ignored);
    // The marker always moves forward, even when the clock went back or two sign-outs fall in
    // the same millisecond; watchers act on any value greater than the last one they saw.
    const std::int64_t previous = read_signed_out_at(context.folder);
    const std::int64_t next =
        previous == INT64_MAX ? INT64_MAX : std::max(now_ms(), previous + 1);
    (void)write_signed_out_at(context.folder, next);

    release_device_lock(*lock);
    return had_record;
}

}  // namespace pelun::signin
