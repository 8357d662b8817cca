#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelun::signin {

// Every caller waits this long for the device lock before it reports "busy".
inline constexpr std::chrono::seconds kLockTimeout{3};

// 32-bit hash of the home folder's path that names the shared folder (the low half of 64-bit
// FNV-1a: offset basis 0x84222325, prime 0x1b3).
std::uint32_t home_hash(std::string_view home);

// "pelun-signin-" and the eight lower-case hexadecimal digits of home_hash.
std::string shared_folder_name(std::string_view home);

// The folder all shells of this user meet in. Reads the environment afresh; touches no file.
std::filesystem::path shared_signin_dir();

// Creates the folder with its missing parents and restricts it to its owner. Fails with the
// system error text when it cannot be made, or when what stands at its path is not a directory
// of the current user (a symlink or a folder planted by someone else in a shared place).
std::expected<void, std::string> prepare_shared_folder(const std::filesystem::path& folder);

// Holds "device.lock" until released (explicitly or by destruction).
class DeviceLock {
public:
    DeviceLock() = default;
    explicit DeviceLock(std::filesystem::path path) : path_(std::move(path)), held_(true) {}
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return held_; }

private:
    friend void release_device_lock(DeviceLock& lock);
    std::filesystem::path path_;
    bool held_ = false;
};

struct LockFailure {
    bool timed_out = false;  // true: the wait ran out; false: `text` holds the system error
    std::string text;
};

std::expected<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& folder,
                                                          std::chrono::nanoseconds timeout);

// Deletes the lock file when held and clears the flag; never fails, harmless when repeated.
void release_device_lock(DeviceLock& lock);

// The sign-out marker's value; 0 when it is missing or unreadable.
std::int64_t read_signed_out_at(const std::filesystem::path& folder);

// The marker's reading rule applied to a text: trimmed, optional sign, digits only, in range.
std::int64_t parse_signed_out_at(std::string_view text);

// Writes the marker (value, line feed), creating or truncating it. False on any failure.
bool write_signed_out_at(const std::filesystem::path& folder, std::int64_t value);

}  // namespace pelun::signin
