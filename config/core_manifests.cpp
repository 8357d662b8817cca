// The framework's core permission manifests. Each framework command has one "allow-" and one
// "deny-" permission naming it alone; a manifest's default group lists the "allow-" permissions of
// the commands that every window of an application may call, and the "core" manifest's default
// group gathers the nine plugin defaults.
#include <pelun/permissions.h>

#include <algorithm>
#include <span>

#include "command_permissions.h"

namespace pelun {
namespace {

struct CoreCommand {
    std::string_view name;
    bool in_default;
};

struct CorePlugin {
    std::string_view name;
    std::span<const CoreCommand> commands;
};

constexpr CoreCommand kApp[] = {
    {"bundle_type", true},
    {"data_store_identifiers", false},
    {"default_window_icon", false},
    {"framework_version", true},
    {"hide", false},
    {"identifier", true},
    {"name", true},
    {"register_listener", true},
    {"remove_data_store", false},
    {"remove_listener", true},
    {"set_dock_visibility", false},
    {"set_theme", false},
    {"show", false},
    {"supports_multiple_windows", true},
    {"version", true},
};

constexpr CoreCommand kEvent[] = {
    {"emit", true},
    {"emit_to", true},
    {"listen", true},
    {"unlisten", true},
};

constexpr CoreCommand kImage[] = {
    {"from_bytes", true}, {"from_path", true}, {"new", true}, {"rgba", true}, {"size", true},
};

constexpr CoreCommand kMenu[] = {
    {"append", true},
    {"create_default", true},
    {"get", true},
    {"insert", true},
    {"is_checked", true},
    {"is_enabled", true},
    {"items", true},
    {"new", true},
    {"popup", true},
    {"prepend", true},
    {"remove", true},
    {"remove_at", true},
    {"set_accelerator", true},
    {"set_as_app_menu", true},
    {"set_as_help_menu_for_nsapp", true},
    {"set_as_window_menu", true},
    {"set_as_windows_menu_for_nsapp", true},
    {"set_checked", true},
    {"set_enabled", true},
    {"set_icon", true},
    {"set_text", true},
    {"text", true},
};

constexpr CoreCommand kPath[] = {
    {"basename", true},
    {"dirname", true},
    {"extname", true},
    {"is_absolute", true},
    {"join", true},
    {"normalize", true},
    {"resolve", true},
    {"resolve_directory", true},
};

constexpr CoreCommand kResources[] = {
    {"close", true},
};

constexpr CoreCommand kTray[] = {
    {"get_by_id", true},
    {"new", true},
    {"remove_by_id", true},
    {"set_icon", true},
    {"set_icon_as_template", true},
    {"set_icon_with_as_template", true},
    {"set_menu", true},
    {"set_show_menu_on_left_click", true},
    {"set_temp_dir_path", true},
    {"set_title", true},
    {"set_tooltip", true},
    {"set_visible", true},
};

constexpr CoreCommand kWebview[] = {
    {"clear_all_browsing_data", false},
    {"create_webview", false},
    {"create_webview_window", false},
    {"get_all_webviews", true},
    {"internal_toggle_devtools", true},
    {"print", false},
    {"reparent", false},
    {"set_webview_auto_resize", false},
    {"set_webview_background_color", false},
    {"set_webview_focus", false},
    {"set_webview_position", false},
    {"set_webview_size", false},
    {"set_webview_zoom", false},
    {"webview_close", false},
    {"webview_hide", false},
    {"webview_position", true},
    {"webview_show", false},
    {"webview_size", true},
};

constexpr CoreCommand kWindow[] = {
    {"activity_name", true},
    {"available_monitors", true},
    {"center", false},
    {"close", false},
    {"create", false},
    {"current_monitor", true},
    {"cursor_position", true},
    {"destroy", false},
    {"get_all_windows", true},
    {"hide", false},
    {"inner_position", true},
    {"inner_size", true},
    {"internal_toggle_maximize", true},
    {"is_always_on_top", true},
    {"is_closable", true},
    {"is_decorated", true},
    {"is_enabled", true},
    {"is_focused", true},
    {"is_fullscreen", true},
    {"is_maximizable", true},
    {"is_maximized", true},
    {"is_minimizable", true},
    {"is_minimized", true},
    {"is_resizable", true},
    {"is_visible", true},
    {"maximize", false},
    {"minimize", false},
    {"monitor_from_point", true},
    {"outer_position", true},
    {"outer_size", true},
    {"primary_monitor", true},
    {"request_user_attention", false},
    {"scale_factor", true},
    {"scene_identifier", true},
    {"set_always_on_bottom", false},
    {"set_always_on_top", false},
    {"set_background_color", false},
    {"set_badge_count", false},
    {"set_badge_label", false},
    {"set_closable", false},
    {"set_content_protected", false},
    {"set_cursor_grab", false},
    {"set_cursor_icon", false},
    {"set_cursor_position", false},
    {"set_cursor_visible", false},
    {"set_decorations", false},
    {"set_effects", false},
    {"set_enabled", false},
    {"set_focus", false},
    {"set_focusable", false},
    {"set_fullscreen", false},
    {"set_icon", false},
    {"set_ignore_cursor_events", false},
    {"set_max_size", false},
    {"set_maximizable", false},
    {"set_min_size", false},
    {"set_minimizable", false},
    {"set_overlay_icon", false},
    {"set_position", false},
    {"set_progress_bar", false},
    {"set_resizable", false},
    {"set_shadow", false},
    {"set_simple_fullscreen", false},
    {"set_size", false},
    {"set_size_constraints", false},
    {"set_skip_taskbar", false},
    {"set_theme", false},
    {"set_title", false},
    {"set_title_bar_style", false},
    {"set_visible_on_all_workspaces", false},
    {"show", false},
    {"start_dragging", false},
    {"start_resize_dragging", false},
    {"theme", true},
    {"title", true},
    {"toggle_maximize", false},
    {"unmaximize", false},
    {"unminimize", false},
};

// The order in which the "core" default group lists the plugin defaults.
constexpr CorePlugin kPlugins[] = {
    {"path", kPath},   {"event", kEvent}, {"window", kWindow},       {"webview", kWebview}, {"app", kApp},
    {"image", kImage}, {"resources", kResources}, {"menu", kMenu}, {"tray", kTray},
};

fw::PermissionManifest plugin_manifest(const CorePlugin& plugin) {
    fw::PermissionManifest manifest;
    manifest.key = "core:" + std::string(plugin.name);
    fw::PermissionGroup defaults{"default", "", {}};
    for (const CoreCommand& command : plugin.commands) {
        add_command_permissions(manifest, command.name);
        if (command.in_default) defaults.permissions.push_back(allow_permission(command.name));
    }
    manifest.default_group = std::move(defaults);
    return manifest;
}

}  // namespace

std::vector<fw::PermissionManifest> core_manifests() {
    std::vector<fw::PermissionManifest> manifests;
    fw::PermissionManifest core;
    core.key = "core";
    core.default_group = fw::PermissionGroup{"default", "", {}};
    for (const CorePlugin& plugin : kPlugins) {
        core.default_group->permissions.push_back("core:" + std::string(plugin.name) + ":default");
        manifests.push_back(plugin_manifest(plugin));
    }
    manifests.push_back(std::move(core));
    std::ranges::sort(manifests, {}, &fw::PermissionManifest::key);
    return manifests;
}

}  // namespace pelun
