// A small program over the shared sign-in library for tests that need several processes, or
// a process with another session bus. It never prints a token or a record's contents.
//
//   signin_probe load                       -> "record", "none" or "failure"
//   signin_probe lock-once DIR              -> "held" or "timeout" or "failed" (3 s wait)
//   signin_probe lock-count DIR FILE N      -> N times: lock, add one to FILE, unlock
//   signin_probe sign-out DIR               -> "removed", "no record", or the failure word
//   signin_probe refresh ORIGIN             -> "ok" or the failure's command word
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "shared_signin/record.h"
#include "shared_signin/server.h"
#include "shared_signin/shared_folder.h"
#include "shared_signin/sign_out.h"

namespace {

using namespace pelun::signin;

int load() {
    const auto record = load_shared_record(shared_vault_entry());
    std::puts(!record ? "failure" : *record ? "record" : "none");
    return 0;
}

int lock_once(const char* folder) {
    auto lock = acquire_device_lock(folder, kLockTimeout);
    std::puts(lock ? "held" : lock.error().timed_out ? "timeout" : "failed");
    return 0;
}

// Each round reads the counter, waits a little to widen any race, and writes it back plus
// one; a second holder at the same time would lose an increment or trip the "inside" file.
int lock_count(const char* folder, const std::string& counter, int rounds) {
    const std::string inside = std::string(folder) + "/inside";
    for (int i = 0; i < rounds; ++i) {
        auto lock = acquire_device_lock(folder, std::chrono::seconds(60));
        if (!lock) {
            std::fprintf(stderr, "round %d: no lock (%s)\n", i, lock.error().text.c_str());
            return 2;
        }
        const int marker = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (marker < 0) {
            std::fprintf(stderr, "round %d: another holder is inside\n", i);
            return 3;
        }
        ::close(marker);
        long value = 0;
        std::ifstream(counter) >> value;
        ::usleep(300);
        std::ofstream(counter, std::ios::trunc) << value + 1 << "\n";
        ::unlink(inside.c_str());
        release_device_lock(*lock);
    }
    return 0;
}

int sign_out(const char* folder) {
    SigninContext context = make_signin_context(folder);
    const auto removed = shared_sign_out(context);
    std::puts(!removed ? removed.error().c_str() : *removed ? "removed" : "no record");
    return 0;
}

int refresh(const char* origin) {
    HttpClient client = signin_http_client_for(origin);
    const auto pair = refresh_access_token(client, "probe-refresh-token-0001");
    std::puts(pair ? "ok" : std::string(command_word(pair.error())).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "load") return load();
    if (command == "lock-once" && argc == 3) return lock_once(argv[2]);
    if (command == "lock-count" && argc == 5) return lock_count(argv[2], argv[3], std::atoi(argv[4]));
    if (command == "sign-out" && argc == 3) return sign_out(argv[2]);
    if (command == "refresh" && argc == 3) return refresh(argv[2]);
    std::fputs("usage: signin_probe load | lock-once DIR | lock-count DIR FILE N | sign-out DIR"
               " | refresh ORIGIN\n",
               stderr);
    return 64;
}
