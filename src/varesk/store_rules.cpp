#include "store_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <pelun/platform.h>

#include "installer_name.h"
#include "slots.h"

namespace pelun {
namespace {

constexpr std::string_view kAppImageSuffix = ".AppImage";

// True when `text` is `lower` with ASCII letters compared without regard to case.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && ends_with_ascii_lower(text, lower);
}

bool is_version_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

std::optional<PackageRoute> choose_route(std::string_view download_path, std::string_view kind) {
    if (ends_with_ascii_lower(download_path, ".appimage")) return PackageRoute::app_image;
    if (equals_ignoring_ascii_case(kind, "appimage")) return PackageRoute::app_image;
    if (ends_with_ascii_lower(download_path, ".deb")) return PackageRoute::debian;
    return std::nullopt;
}

bool is_app_image_name(std::string_view file_name) {
    return ends_with_ascii_lower(file_name, ".appimage");
}

std::string installed_app_name(std::string_view file_name) {
    while (file_name.ends_with(kAppImageSuffix)) file_name.remove_suffix(kAppImageSuffix.size());
    return std::string(file_name);
}

std::string installed_app_version(std::string_view file_name) {
    std::size_t at = 0;
    while (at < file_name.size()) {
        if (!is_version_char(file_name[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < file_name.size() && is_version_char(file_name[end])) ++end;
        std::string_view run = file_name.substr(at, end - at);
        if (run.front() != '.' && run.find('.') != std::string_view::npos) {
            while (run.ends_with('.')) run.remove_suffix(1);
            return std::string(run);
        }
        at = end;
    }
    return {};
}

nlohmann::json installed_app(const std::filesystem::path& folder, std::string_view file_name) {
    // Note: the name and version are read from the file name as the system gave it; only the
    // texts that go to the page have invalid UTF-8 replaced.
    return nlohmann::json{
        {"key", path_text(file_name)},
        {"location", path_text(folder / file_name)},
        {"name", path_text(installed_app_name(file_name))},
        {"version", installed_app_version(file_name)},
    };
}

std::string_view strip_quotes(std::string_view path) {
    while (path.starts_with('"')) path.remove_prefix(1);
    while (path.ends_with('"')) path.remove_suffix(1);
    return path;
}

bool names_platform_program(std::string_view path) {
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(path.data(), static_cast<int32_t>(path.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower.find(platform::kWord) != std::string::npos ||
           lower.find(platform::kWordPersian) != std::string::npos;
}

std::expected<std::filesystem::path, std::string> launchable_program(std::string_view path) {
    const std::unexpected<std::string> not_installed("not installed");
    const std::string given(path);
    if (given.empty() || given.front() != '/' || given.find('\0') != std::string::npos) {
        return not_installed;
    }
    // The checks and the start both use the resolved path, so that a link swapped after the
    // checks cannot point the start somewhere else.
    char resolved[PATH_MAX];
    if (realpath(given.c_str(), resolved) == nullptr) return not_installed;
    struct stat info {};
    if (stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) return not_installed;
    if (info.st_uid != geteuid() && info.st_uid != 0) return not_installed;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return not_installed;
    return std::filesystem::path(resolved);
}

}  // namespace pelun
