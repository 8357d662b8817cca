// Where the platform's shells of one user meet, and the sign-out marker kept there.
#include "shared_signin/shared_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include <text/os_error.h>
#include <text/white_space.h>

namespace pelun::signin {

using text::os_error_text;
using text::trim_white_space;

namespace {

constexpr char kMarkerName[] = "signed-out-at";

// A non-empty environment value, or nothing.
const char* env_value(const char* name) {
    // A variable set to nothing counts as unset. The pointer belongs to the environment, so
    // callers copy it into a path at once.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// True when `folder` itself (not a symlink's target) is a directory of the current user.
bool is_own_directory(const std::filesystem::path& folder) {
    // The marker functions use this instead of prepare_shared_folder, so neither of them creates a
    // missing folder.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

// write may take fewer bytes than offered, so the rest is offered again until none is left. A
// result of 0 counts as failure, which keeps the loop from spinning without progress.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::uint32_t home_hash(std::string_view home) {
    // The low 32 bits of a product depend only on the low 32 bits of its factors, so this gives
    // the low half of the 64-bit hash without 64-bit arithmetic; unsigned overflow wraps as
    // needed.
    std::uint32_t h = 0x84222325u;
    for (const char byte : home) {
        // Without the cast, a platform with signed char would widen byte 0xC3 to 0xFFFFFFC3 and
        // alter the upper bits, giving another folder name for the same path.
        h ^= static_cast<unsigned char>(byte);
        h *= 0x1b3u;
    }
    return h;
}

std::string shared_folder_name(std::string_view home) {
    // Eight digits and the terminating zero. The padding keeps the length fixed: 0xab becomes
    // "000000ab".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", home_hash(home));
    return std::string("pelun-signin-") + digits;
}

std::filesystem::path shared_signin_dir() {
    // An explicit choice is used as it stands, with no hashed name added below it.
    if (const char* chosen = env_value("PELUN_SIGNIN_DIR")) return std::filesystem::path(chosen);

    std::filesystem::path base;
    if (const char* runtime = env_value("XDG_RUNTIME_DIR")) base = runtime;
    else if (const char* tmp = std::getenv("TMPDIR")) base = tmp;
    else base = "/tmp";

    // The hash of the home path keeps users apart when they share a base such as /tmp. A home that
    // is not UTF-8 is hashed like a missing one.
    const char* home = std::getenv("HOME");
    const std::string_view home_bytes =
        home != nullptr && g_utf8_validate(home, -1, nullptr) ? home : "";
    return base / shared_folder_name(home_bytes);
}

std::expected<void, std::string> prepare_shared_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder that already exists is no error. A symlink to a directory may pass this step as
    // well, and is stopped by O_NOFOLLOW in the open below.
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(os_error_text(error.value()));

    // Open the folder itself without following a symlink, then check who owns it: in a shared
    // temporary folder another user could have made the name first.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    struct stat info {};
    // Asks the open descriptor, not the path, so the owner check and the mode change apply to the
    // very directory that was opened, even if the name is moved meanwhile.
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        const int saved = errno;
        ::close(fd);
        return std::unexpected(os_error_text(saved));
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        return std::unexpected(std::string("the shared folder belongs to another user"));
    }
    (void)::fchmod(fd, 0700);  // a folder whose mode cannot be narrowed is still used
    ::close(fd);
    return {};
}

// Any text that breaks the rule gives 0, the same as a marker holding 0. So " +42\n" gives 42 and
// "-5" gives -5, while "+-5", "12a" and a lone "-" give 0.
std::int64_t parse_signed_out_at(std::string_view text) {
    const std::string_view value = trim_white_space(text);
    if (value.empty()) return 0;
    std::string_view digits = value;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return 0;
    for (const char c : digits)
        if (c < '0' || c > '9') return 0;
    // from_chars takes a leading minus but not a plus, so a plus is left out here.
    const std::string_view number = value.front() == '-' ? value : digits;
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    // All characters are digits by now, so what can still fail is the range: 9223372036854775808
    // gives 0 and is not clamped.
    if (error != std::errc() || end != number.data() + number.size()) return 0;
    return result;
}

std::int64_t read_signed_out_at(const std::filesystem::path& folder) {
    if (!is_own_directory(folder)) return 0;
    const std::filesystem::path marker = folder / kMarkerName;
    // O_NOFOLLOW guards only the last part of the path; the folder itself was checked just above.
    const int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // What was read so far is thrown away, since the first digits of a longer number would
        // pass as a smaller valid one.
        if (got < 0) {
            ::close(fd);
            return 0;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return 0;
    return parse_signed_out_at(text);
}

bool write_signed_out_at(const std::filesystem::path& folder, std::int64_t value) {
    if (!is_own_directory(folder)) return false;
    const std::filesystem::path marker = folder / kMarkerName;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write_all(fd, std::to_string(value) + "\n");
    // close stands first so that it runs even after a failed write; its own failure also counts,
    // as a write error may surface only there.
    return ::close(fd) == 0 && written;
}

}  // namespace pelun::signin
