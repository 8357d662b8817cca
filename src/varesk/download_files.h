// The download files in the shared temporary folder. Their folders are this user's alone: a
// folder is used only when it is, itself and not through a symlink, a directory owned by the
// user, and every file in it is opened relative to that checked folder without following a
// symlink. Another user's folder or a symlink planted at a folder's path stops the operation
// before anything is created or written through it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pelun {

// The text of a refused folder.
inline constexpr char kForeignFolder[] = "the download folder is not a folder of this user";

// The temporary folder: $TMPDIR when it is set, else /tmp.
std::filesystem::path temporary_folder();

// Creates `folder` (mode 0700) and any missing parents (mode 0777, narrowed by the umask), checks
// it and narrows an older folder of this user to mode 0700; then creates the file `name` in it,
// or truncates the existing one to length 0 (mode 0666 for a new file). Failures are the system
// error's text or kForeignFolder.
std::expected<void, std::string> create_download_file(const std::filesystem::path& folder,
                                                      std::string_view name);

// Appends all of `bytes` to the existing file `path`, whose folder must still pass the check.
std::expected<void, std::string> append_to_download_file(const std::filesystem::path& path,
                                                         std::span<const std::uint8_t> bytes);

// Deletes the file `path` when its folder passes the check; a failure is ignored.
void remove_download_file(const std::filesystem::path& path);

}  // namespace pelun
