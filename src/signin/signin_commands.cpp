#include "signin/signin_commands.h"

#include <functional>
#include <optional>
#include <utility>

#include <whatwg/url.h>

#include <fw/app.h>
#include <fw/args.h>
#include <fw/invoke.h>
#include <fw/window.h>
#include <shared_signin/record.h>
#include <shared_signin/server.h>
#include <shared_signin/shared_folder.h>
#include <shared_signin/sign_out.h>
#include <text/white_space.h>

#include "main/page_guard.h"
#include "main/start_address.h"
#include "signin/shared_signin_switch.h"
#include "signin/signin_log.h"
#include "signin/signout_watch.h"

namespace pelun {
namespace {

namespace fs = std::filesystem;

// The page guard's refusal.
constexpr char kNotOwnPage[] = "no";

// How a command turns a text of the page into the shared record: the mint exchanges an access
// token for a ticket first, the adoption starts from the page's ticket.
struct Adoption {
    const char* name;        // the log lines' first word
    const char* blank_word;  // the answer for a text that is blank after trimming
    bool mint_ticket;
};
constexpr Adoption kMint{"mint", "bad-token", true};
constexpr Adoption kAdopt{"adopt", "bad-ticket", false};

std::unexpected<std::string> word(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The exchanges and the vault write, with the device lock held by the caller. The server's
// access token of the client session is not kept.
SigninOutcome adopt_locked(const Adoption& how, signin::SigninContext& context, std::string_view text) {
    std::string ticket(text);
    if (how.mint_ticket) {
        // The access text goes out exactly as the page sent it, untrimmed.
        auto minted = signin::mint_sso_ticket(context.client, text);
        if (!minted) return word(signin::command_word(minted.error()));
        ticket = std::move(*minted);
    }
    auto session = signin::fetch_client_session(context.client, ticket);
    if (!session) return word(signin::command_word(session.error()));
    if (!signin::store_new_shared_record(context.vault, session->user_id, session->refresh_token))
        return word(signin::kNoVault);
    return true;
}

SigninOutcome write_shared_record(const Adoption& how, std::string_view text, const fs::path& directory) {
    signin::SigninContext context = signin::make_signin_context(directory);
    SigninOutcome outcome = word(how.blank_word);
    if (!text::trim_white_space(text).empty()) {
        if (auto lock = signin::acquire_device_lock(context.folder, context.lock_timeout)) {
            outcome = adopt_locked(how, context, text);
            signin::release_device_lock(*lock);
        } else {
            outcome = word(signin::kBusy);
        }
    }
    signin_log(std::string(how.name) +
               (outcome ? ": shared record written" : ": " + outcome.error()));
    return outcome;
}

// Runs `task` on the blocking pool and hands its outcome to `then` on that thread. A task that
// throws delivers "worker" instead of taking the process down.
void run_blocking(fw::Application& app, std::function<SigninOutcome()> task,
                  std::function<void(SigninOutcome)> then) {
    app.spawn_blocking([task = std::move(task), then = std::move(then)] { then(outcome_of_task(task)); });
}

void settle(const fw::Invoke& call, const SigninOutcome& outcome) {
    if (outcome) {
        call.resolve(*outcome);
    } else {
        call.reject(outcome.error());
    }
}

// The step both forget commands share: false without any work while shared sign-in is off.
void run_forget_job(fw::Application& app, std::function<void(SigninOutcome)> then) {
    if (!shared_signin_enabled()) return then(false);
    run_blocking(app, [directory = signin::shared_signin_dir()] { return forget_shared_record(directory); },
                 std::move(then));
}

// The body of the mint and share commands, on a worker: the argument first, then the guard,
// then the switch.
void adopt_body(const Adoption& how, const char* key, const fw::Invoke& call) {
    auto text = call.args().text(key);
    if (!text) return call.reject(text.error());
    fw::Result<fw::Window> window = call.window();
    if (!window) return call.reject(window.error());
    if (!is_own_page(call)) return call.reject(kNotOwnPage);
    if (!shared_signin_enabled()) return call.resolve(false);
    run_blocking(
        call.app(),
        [&how, text = std::move(*text), directory = signin::shared_signin_dir()] {
            return write_shared_record(how, text, directory);
        },
        [call](SigninOutcome outcome) { settle(call, outcome); });
}

void forget_here_body(const fw::Invoke& call) {
    fw::Result<fw::Window> window = call.window();
    if (!window) return call.reject(window.error());
    if (!is_own_page(call)) return call.reject(kNotOwnPage);
    run_forget_job(call.app(), [call, window = *window](SigninOutcome removed) {
        if (!removed) return call.reject(removed.error());
        // The sign-out has written its marker by now, so the watch finds nothing newer to act on.
        last_seen_signout.exchange(signin::read_signed_out_at(signin::shared_signin_dir()));
        signin_log("forget: this app clears its cookies now");
        (void)window.clear_all_browsing_data();
        // Note: the built-in panel address, not the start address: the page asked to be signed
        // out here, wherever this window started.
        if (std::optional<whatwg::Url> panel = whatwg::Url::parse(panel_address)) (void)window.navigate(*panel);
        call.resolve(*removed);
    });
}

}  // namespace

SigninOutcome mint_shared_record(std::string_view access, const fs::path& directory) {
    return write_shared_record(kMint, access, directory);
}

SigninOutcome adopt_shared_record(std::string_view ticket, const fs::path& directory) {
    return write_shared_record(kAdopt, ticket, directory);
}

SigninOutcome forget_shared_record(const fs::path& directory) {
    signin::SigninContext context = signin::make_signin_context(directory);
    const auto removed = signin::shared_sign_out(context);
    if (!removed) {
        signin_log("forget: " + removed.error());
        return word(removed.error());
    }
    signin_log(*removed ? "forget: record removed" : "forget: no record");
    return *removed;
}

void pelun_signin_state(fw::Invoke& call) {
    fw::Result<fw::Window> window = call.window();
    if (!window) return call.reject(window.error());
    if (!is_own_page(call)) return call.reject(kNotOwnPage);
    bool signed_in = false;
    if (shared_signin_enabled()) {
        // A failing vault counts as no record; its text is not shown. Only the vault is read, so
        // no operation context (and no HTTP client) is built on the main thread for it.
        const auto record = signin::load_shared_record(signin::shared_vault_entry());
        signed_in = record.has_value() && record->has_value();
    }
    call.resolve(fw::Json::object({{"signed_in", signed_in}}));
}

void spawn_signin_mint(fw::Invoke& call) {
    call.app().spawn([call] { adopt_body(kMint, "access", call); });
}

void spawn_signin_share(fw::Invoke& call) {
    call.app().spawn([call] { adopt_body(kAdopt, "ticket", call); });
}

void spawn_signin_forget(fw::Invoke& call) {
    call.app().spawn([call] { run_forget_job(call.app(), [call](SigninOutcome removed) { settle(call, removed); }); });
}

void spawn_signin_forget_here(fw::Invoke& call) {
    call.app().spawn([call] { forget_here_body(call); });
}

}  // namespace pelun
