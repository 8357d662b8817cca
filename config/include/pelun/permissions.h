// The shell's permissions: its own permission manifest, the framework's core manifests, the one
// capability that grants them to the shell's windows and page origins, and the command access
// table resolved from them.
//
// The application description calls, once, on the thread that builds it:
//
//     description.manifests = pelun::permission_manifests();
//     description.access_table = pelun::command_access_table();
//
// A defect in these built-in tables (a glob, pattern or permission reference that does not
// resolve) ends the process with a line on standard error.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include <fw/access_table.h>

namespace pelun {

// The names of the shell's own page commands, in byte order. Each has the permissions
// "allow-<name>" and "deny-<name>" with every "_" written "-".
std::span<const std::string_view> shell_commands();

// The shell's own manifest "__app-acl__": an allow and a deny permission per shell command.
fw::PermissionManifest app_manifest();

// The framework's ten core manifests ("core" and "core:<plugin>"), in byte order of their keys.
std::vector<fw::PermissionManifest> core_manifests();

// All eleven manifests in byte order of their keys: "__app-acl__", "core", "core:app", ...
std::vector<fw::PermissionManifest> permission_manifests();

// The capability of the shell's windows ("main", "pelun-battle-*", "private-*") on its local pages
// and on the platform's HTTPS hosts.
fw::Capability capability();

// The capability resolved against the manifests.
fw::CommandAccessTable command_access_table();

}  // namespace pelun
