// The permissions that every manifest here gives a command: one that allows it alone and one that
// denies it alone, named "allow-<command>" and "deny-<command>" with every "_" written "-".
#pragma once

#include <string>
#include <string_view>

#include <fw/access_table.h>

namespace pelun {

// "allow-" and the command's name with every "_" written "-".
std::string allow_permission(std::string_view command);

// Adds the command's allow and deny permissions to the manifest.
void add_command_permissions(fw::PermissionManifest& manifest, std::string_view command);

}  // namespace pelun
