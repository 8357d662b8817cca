// The two command-line switches that report or end the shared sign-in without a window.
#include "signin_switches.h"

#include <cstdio>
#include <string>

#include "shared_signin/record.h"
#include "shared_signin/shared_folder.h"
#include "shared_signin/sign_out.h"

namespace pelun {

namespace {

// Writes the switch's one line and flushes it, since the process exits right after.
// Note: an answer line that cannot be written turns status 0 into 1, so that a caller reading
// the output does not take silence for an answer; the failure line keeps its status 2, which
// tells of a failure already.
int print_line(std::FILE* stream, const char* line, int status) {
    const bool written = std::fputs(line, stream) >= 0 && std::fputc('\n', stream) != EOF &&
                         std::fflush(stream) == 0;
    return written ? status : 1;
}

}  // namespace

int run_signin_state_switch() {
    signin::SigninContext context = signin::make_signin_context(signin::shared_signin_dir());
    // No lock: a write by another shell at this moment can give either answer. A vault that
    // fails is reported as signed out, like a missing or invalid record.
    const auto record = signin::load_shared_record(context.vault);
    const bool signed_in = record.has_value() && record->has_value();
    return print_line(stdout,
                      signed_in ? "shared sign-in: signed in" : "shared sign-in: signed out", 0);
}

int run_signout_switch() {
    signin::SigninContext context = signin::make_signin_context(signin::shared_signin_dir());
    const auto removed = signin::shared_sign_out(context);
    if (!removed) {
        const std::string line = "shared sign-in: sign-out failed (" + removed.error() + ")";
        (void)print_line(stderr, line.c_str(), 2);
        return 2;
    }
    return print_line(stdout,
                      *removed ? "shared sign-in: signed out (record removed)"
                               : "shared sign-in: signed out (no record)",
                      0);
}

}  // namespace pelun
