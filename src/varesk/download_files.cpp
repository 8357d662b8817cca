#include "download_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <text/os_error.h>

namespace pelun {
namespace {

using text::os_error_text;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens `folder` itself, never a symlink's target, and checks that it is a directory of the
// current user. The check is made on the open descriptor, so the folder cannot be swapped between
// the check and its use.
std::expected<int, std::string> open_own_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A symlink (ELOOP) or something that is not a directory at the folder's path.
        if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(kForeignFolder);
        return std::unexpected(os_error_text(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(os_error_text(error));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return std::unexpected(kForeignFolder);
    }
    if ((info.st_mode & 07777) != 0700) (void)::fchmod(fd, 0700);
    return fd;
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(os_error_text(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::filesystem::path temporary_folder() {
    const char* chosen = std::getenv("TMPDIR");
    return chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::path("/tmp");
}

std::expected<void, std::string> create_download_file(const std::filesystem::path& folder,
                                                      std::string_view name) {
    if (folder.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) return std::unexpected(os_error_text(error.value()));
    }
    // Note: the folder is made for this user alone, not with the usual 0777: the files in it are
    // run as programs, and a Debian package is installed as root.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error_text(errno));
    auto folder_fd = open_own_folder(folder);
    if (!folder_fd) return std::unexpected(std::move(folder_fd.error()));
    Descriptor checked(*folder_fd);

    const std::string file_name(name);
    const int fd = ::openat(checked.get(), file_name.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    ::close(fd);
    return {};
}

std::expected<void, std::string> append_to_download_file(const std::filesystem::path& path,
                                                         std::span<const std::uint8_t> bytes) {
    auto folder_fd = open_own_folder(path.parent_path());
    if (!folder_fd) return std::unexpected(std::move(folder_fd.error()));
    Descriptor checked(*folder_fd);

    const int fd = ::openat(checked.get(), path.filename().c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    Descriptor file(fd);
    return write_all(file.get(), bytes);
}

void remove_download_file(const std::filesystem::path& path) {
    auto folder_fd = open_own_folder(path.parent_path());
    if (!folder_fd) return;
    Descriptor checked(*folder_fd);
    (void)::unlinkat(checked.get(), path.filename().c_str(), 0);
}

}  // namespace pelun
