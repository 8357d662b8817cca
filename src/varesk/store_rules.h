// The text and file rules of the store commands: which route a package takes, how the installed
// list names and versions a program, and which paths the launch accepts. None of them needs the
// toolkit or the framework.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelun {

// How a downloaded package is installed.
enum class PackageRoute {
    app_image,  // copied into the Applications folder and made executable
    debian,     // handed to the system's package tool behind its privilege prompt
};

// The route for a download, first match wins: a path ending in ".appimage", then a `kind` of
// "appimage", then a path ending in ".deb" (all ASCII letter case ignored). Nothing for any other
// package.
std::optional<PackageRoute> choose_route(std::string_view download_path, std::string_view kind);

// True when the file name, with its ASCII letters lower-cased, ends with ".appimage".
bool is_app_image_name(std::string_view file_name);

// The file name without its trailing ".AppImage", removed as often as it is there. The suffix is
// compared exactly, so "tool.appimage" stays as it is.
std::string installed_app_name(std::string_view file_name);

// The first maximal run of digits and dots that begins with a digit and holds a dot, without its
// leading and trailing dots; empty when no run qualifies.
std::string installed_app_version(std::string_view file_name);

// The installed list's entry for one file of the Applications folder, keys in byte order.
nlohmann::json installed_app(const std::filesystem::path& folder, std::string_view file_name);

// The launch path without all leading and trailing double quotes.
std::string_view strip_quotes(std::string_view path);

// True when the path, lower-cased (full Unicode lower case), holds the platform's word in Latin
// or Persian script.
bool names_platform_program(std::string_view path);

// The program to start for a launch path that names the platform, or "not installed". Only a
// regular file, given as an absolute path, owned by the current user or by root and writable by
// neither its group nor others, is accepted; a symbolic link is followed and its target checked.
std::expected<std::filesystem::path, std::string> launchable_program(std::string_view path);

}  // namespace pelun
