// The lock that makes every read-modify-write of the shared record exclusive, between threads
// and between the platform's shells alike. Exclusive creation of "device.lock" is the only
// atomic step; a holder that died is recognised by the file's age alone.
#include "shared_signin/shared_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include <text/os_error.h>

namespace pelun::signin {

using text::os_error_text;

namespace {

constexpr char kLockName[] = "device.lock";
constexpr std::chrono::milliseconds kPause{40};
constexpr std::int64_t kStaleAfterNs = 20'000'000'000;

std::int64_t to_ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Stale: its modification time can be read, is not in the future, and lies more than 20 s
// back. A file whose time cannot be read is never stale.
bool is_stale(const std::filesystem::path& lock_path) {
    struct stat info {};
    if (::lstat(lock_path.c_str(), &info) != 0) return false;
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const std::int64_t modified = to_ns(info.st_mtim);
    const std::int64_t current = to_ns(now);
    return modified <= current && current - modified > kStaleAfterNs;
}

void write_pid(int fd) {
    const std::string line = std::to_string(::getpid()) + "\n";
    // The content is for people only; a short or failed write changes nothing.
    (void)!::write(fd, line.data(), line.size());
}

}  // namespace

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release_device_lock(*this);
        path_ = std::move(other.path_);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

DeviceLock::~DeviceLock() { release_device_lock(*this); }

std::expected<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& folder,
                                                          std::chrono::nanoseconds timeout) {
    if (auto ready = prepare_shared_folder(folder); !ready)
        return std::unexpected(LockFailure{false, std::move(ready.error())});

    const auto start = std::chrono::steady_clock::now();
    const std::filesystem::path lock_path = folder / kLockName;
    for (;;) {
        const int fd = ::open(lock_path.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            write_pid(fd);
            ::close(fd);
            return DeviceLock(lock_path);
        }
        if (errno == EINTR) continue;
        if (errno != EEXIST) return std::unexpected(LockFailure{false, os_error_text(errno)});

        // A stale lock is broken and the creation tried again at once.
        if (is_stale(lock_path) && ::unlink(lock_path.c_str()) == 0) continue;

        if (std::chrono::steady_clock::now() - start >= timeout)
            return std::unexpected(LockFailure{true, "timed out"});
        std::this_thread::sleep_for(kPause);
    }
}

void release_device_lock(DeviceLock& lock) {
    if (!lock.held_) return;
    // Whatever stands at the path goes, even a lock another shell made after breaking ours.
    (void)::unlink(lock.path_.c_str());
    lock.held_ = false;
}

}  // namespace pelun::signin
