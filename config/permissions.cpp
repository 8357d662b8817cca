// The shell's own permission manifest, its capability and the access table resolved from them.
#include <pelun/permissions.h>

#include <algorithm>
#include <array>
#include <string>

#include <pelun/platform.h>

#include "command_permissions.h"

namespace pelun {
namespace {

constexpr std::array<std::string_view, 26> kShellCommands = {
    "pelun_app_ready",
    "pelun_gate_open",
    "pelun_gate_show",
    "pelun_open_app_window",
    "pelun_open_window",
    "pelun_signin_forget",
    "pelun_signin_forget_here",
    "pelun_signin_mint",
    "pelun_signin_share",
    "pelun_signin_state",
    "pelun_update_begin",
    "pelun_update_chunk",
    "pelun_update_install",
    "pelun_varesk_begin",
    "pelun_varesk_cancel",
    "pelun_varesk_chunk",
    "pelun_varesk_install",
    "pelun_varesk_installed",
    "pelun_varesk_launch",
    "pelun_window_ctl",
    // Note: the three tolmi_ commands have permissions and pass the table, but this shell has no
    // handler for them; a call is answered "Command <name> not found".
    "tolmi_devtools",
    "tolmi_private_window",
    "tolmi_set_options",
    "tts_available",
    "tts_speak",
    "tts_stop",
};

// The command's name as permission identifiers write it.
std::string permission_suffix(std::string_view command) {
    std::string text(command);
    std::ranges::replace(text, '_', '-');
    return text;
}

}  // namespace

std::string allow_permission(std::string_view command) { return "allow-" + permission_suffix(command); }

void add_command_permissions(fw::PermissionManifest& manifest, std::string_view command) {
    const std::string allow = allow_permission(command);
    const std::string deny = "deny-" + permission_suffix(command);
    manifest.permissions.emplace(allow, fw::CommandPermission{allow, {std::string(command)}, {}});
    manifest.permissions.emplace(deny, fw::CommandPermission{deny, {}, {std::string(command)}});
}

std::span<const std::string_view> shell_commands() { return kShellCommands; }

fw::PermissionManifest app_manifest() {
    fw::PermissionManifest manifest;
    manifest.key = std::string(fw::kAppManifestKey);
    for (std::string_view command : kShellCommands) add_command_permissions(manifest, command);
    return manifest;
}

std::vector<fw::PermissionManifest> permission_manifests() {
    std::vector<fw::PermissionManifest> manifests = core_manifests();
    manifests.push_back(app_manifest());
    std::ranges::sort(manifests, {}, &fw::PermissionManifest::key);
    return manifests;
}

fw::Capability capability() {
    fw::Capability capability;
    capability.windows = {"main", "pelun-battle-*", "private-*"};
    capability.local = true;
    capability.remote_urls = {
        std::string("https://") + platform::kWebHost,
        std::string("https://") + platform::kSecondHost,
        std::string("https://*.") + platform::kDomain,
    };
    capability.permissions.push_back("core:default");
    for (std::string_view command : kShellCommands) {
        capability.permissions.push_back(allow_permission(command));
    }
    return capability;
}

fw::CommandAccessTable command_access_table() {
    return fw::resolve_capability(capability(), permission_manifests());
}

}  // namespace pelun
