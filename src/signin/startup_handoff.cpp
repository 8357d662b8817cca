#include "signin/startup_handoff.h"

#include <expected>

#include <shared_signin/handoff_url.h>
#include <shared_signin/record.h>
#include <shared_signin/server.h>
#include <shared_signin/shared_folder.h>
#include <shared_signin/sign_out.h>

#include "signin/shared_signin_switch.h"
#include "signin/signin_log.h"
#include "signin/signout_watch.h"

namespace pelun {
namespace {

using signin::NetFailure;

StartOutcome outcome_of(NetFailure failure) {
    return failure == NetFailure::refused ? StartOutcome::refused : StartOutcome::offline;
}

// Refresh, rotate, mint and build the address, with the device lock held by the caller. A refused
// token deletes the record (a failed delete is ignored); every other failure leaves it as it is.
std::expected<std::string, StartOutcome> hand_off_locked(signin::SigninContext& context,
                                                         const std::string& start_address) {
    const auto loaded = signin::load_shared_record(context.vault);
    if (!loaded) return std::unexpected(StartOutcome::no_vault);
    if (!loaded->has_value()) return std::unexpected(StartOutcome::no_record);
    const signin::SharedRecord& record = **loaded;

    auto refreshed = signin::refresh_access_token(context.client, record.refresh_token);
    if (!refreshed) {
        if (refreshed.error() == NetFailure::refused) (void)signin::delete_shared_record(context.vault);
        return std::unexpected(outcome_of(refreshed.error()));
    }

    // The rotated record keeps the stored user id; the refresh reply carries none.
    if (!signin::store_new_shared_record(context.vault, record.user_id, refreshed->refresh_token))
        return std::unexpected(StartOutcome::no_vault);

    auto ticket = signin::mint_sso_ticket(context.client, refreshed->access_token);
    if (!ticket) {
        if (ticket.error() == NetFailure::refused) (void)signin::delete_shared_record(context.vault);
        return std::unexpected(outcome_of(ticket.error()));
    }
    return signin::sso_session_url(*ticket, signin::safe_next_path(start_address));
}

}  // namespace

const char* start_outcome_word(StartOutcome outcome) {
    switch (outcome) {
    case StartOutcome::no_record: return "no-record";
    case StartOutcome::refused: return "refused";
    case StartOutcome::offline: return "offline";
    case StartOutcome::busy: return "busy";
    case StartOutcome::no_vault: return "no-vault";
    }
    return "no-vault";
}

std::string startup_handoff(const std::string& start_address) {
    if (!shared_signin_enabled()) {
        signin_log("start: off");
        return start_address;
    }
    signin::SigninContext context = signin::make_signin_context(signin::shared_signin_dir());
    // Whatever happens below, a sign-out made before this start is never taken for one made
    // elsewhere later.
    last_seen_signout.exchange(signin::read_signed_out_at(context.folder));

    std::expected<std::string, StartOutcome> handoff = std::unexpected(StartOutcome::busy);
    if (auto lock = signin::acquire_device_lock(context.folder, context.lock_timeout)) {
        handoff = hand_off_locked(context, start_address);
        // Released once the vault and the network are done, before the line is written.
        signin::release_device_lock(*lock);
    }

    if (handoff) {
        signin_log("start: shared session \u2192 ticket hand-off");
        return std::move(*handoff);
    }
    signin_log(std::string("start: own sign-in (") + start_outcome_word(handoff.error()) + ")");
    return start_address;
}

}  // namespace pelun
