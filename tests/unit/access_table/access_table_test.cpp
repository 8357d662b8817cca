// The shell's permission manifests and the access table resolved from its capability, checked
// against lists written out here by hand rather than derived from the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fw/access_table.h>
#include <pelun/permissions.h>
#include <pelun/platform.h>

namespace {

const std::vector<std::string> kExpectedShellCommands = {
    "pelun_app_ready",     "pelun_gate_open",        "pelun_gate_show",       "pelun_open_app_window",
    "pelun_open_window",   "pelun_signin_forget",    "pelun_signin_forget_here", "pelun_signin_mint",
    "pelun_signin_share",  "pelun_signin_state",     "pelun_update_begin",    "pelun_update_chunk",
    "pelun_update_install", "pelun_varesk_begin",    "pelun_varesk_cancel",   "pelun_varesk_chunk",
    "pelun_varesk_install", "pelun_varesk_installed", "pelun_varesk_launch",  "pelun_window_ctl",
    "tolmi_devtools",      "tolmi_private_window",   "tolmi_set_options",     "tts_available",
    "tts_speak",           "tts_stop",
};

// The framework commands that the nine default groups allow.
const std::map<std::string, std::vector<std::string>> kExpectedFrameworkCommands = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "framework_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
      "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
      "set_text", "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

std::vector<std::string> expected_keys() {
    std::vector<std::string> keys = kExpectedShellCommands;
    for (const auto& [plugin, commands] : kExpectedFrameworkCommands) {
        for (const std::string& command : commands) keys.push_back("plugin:" + plugin + "|" + command);
    }
    std::ranges::sort(keys);
    return keys;
}

std::string kebab(std::string text) {
    std::ranges::replace(text, '_', '-');
    return text;
}

std::vector<std::string> texts(const std::vector<fw::LabelGlob>& globs) {
    std::vector<std::string> out;
    for (const auto& glob : globs) out.push_back(glob.text());
    return out;
}

TEST(ResolvedTable, HasTheExpectedKeysInByteOrder) {
    const fw::CommandAccessTable table = pelun::command_access_table();
    std::vector<std::string> keys;
    for (const auto& [key, rules] : table.allowed()) keys.push_back(key);

    const std::vector<std::string> expected = expected_keys();
    ASSERT_EQ(expected.size(), 118u);
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(std::ranges::is_sorted(keys));

    // The runs named for the reader: 20 "pelun_", 92 "plugin:", 3 "tolmi_", 3 "tts_".
    ASSERT_EQ(keys.size(), 118u);
    const auto run = [&](std::size_t from, std::size_t count, std::string_view prefix) {
        for (std::size_t i = from; i < from + count; ++i) EXPECT_TRUE(keys[i].starts_with(prefix)) << keys[i];
    };
    run(0, 20, "pelun_");
    run(20, 92, "plugin:");
    run(112, 3, "tolmi_");
    run(115, 3, "tts_");

    EXPECT_TRUE(table.denied().empty());
}

TEST(ResolvedTable, EveryKeyHasTheSameFourRules) {
    const fw::CommandAccessTable table = pelun::command_access_table();
    const std::vector<std::string> globs = {"main", "pelun-battle-*", "private-*"};
    const std::vector<std::string> patterns = {
        std::string("https://") + pelun::platform::kWebHost,
        std::string("https://") + pelun::platform::kSecondHost,
        std::string("https://*.") + pelun::platform::kDomain,
    };
    for (const auto& [key, rules] : table.allowed()) {
        SCOPED_TRACE(key);
        ASSERT_EQ(rules.size(), 4u);
        EXPECT_TRUE(rules[0].origin.is_local());
        for (std::size_t i = 1; i < 4; ++i) {
            ASSERT_FALSE(rules[i].origin.is_local());
            EXPECT_EQ(rules[i].origin.pattern()->text(), patterns[i - 1]);
        }
        for (const fw::AccessRule& rule : rules) {
            EXPECT_EQ(texts(rule.window_labels), globs);
            EXPECT_TRUE(rule.webview_labels.empty());
            EXPECT_FALSE(rule.scope.has_value());
        }
    }
}

TEST(Manifests, ElevenInByteOrderWithTheirCountsAndDefaultGroups) {
    struct Expected {
        std::string key;
        std::size_t permissions;
        std::optional<std::size_t> default_members;
    };
    const std::vector<Expected> expected = {
        {"__app-acl__", 52, std::nullopt}, {"core", 0, 9},          {"core:app", 30, 8},
        {"core:event", 8, 4},              {"core:image", 10, 5},    {"core:menu", 44, 22},
        {"core:path", 16, 8},              {"core:resources", 2, 1}, {"core:tray", 24, 12},
        {"core:webview", 36, 4},           {"core:window", 156, 28},
    };
    const std::vector<fw::PermissionManifest> manifests = pelun::permission_manifests();
    ASSERT_EQ(manifests.size(), expected.size());
    std::size_t framework_permissions = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const fw::PermissionManifest& manifest = manifests[i];
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(manifest.key, expected[i].key);
        EXPECT_EQ(manifest.permissions.size(), expected[i].permissions);
        EXPECT_TRUE(manifest.groups.empty());
        ASSERT_EQ(manifest.default_group.has_value(), expected[i].default_members.has_value());
        if (manifest.default_group) {
            EXPECT_EQ(manifest.default_group->identifier, "default");
            EXPECT_EQ(manifest.default_group->description, "");
            EXPECT_EQ(manifest.default_group->permissions.size(), *expected[i].default_members);
        }
        if (manifest.key != "__app-acl__") framework_permissions += manifest.permissions.size();
        // Permission identifiers are the map's keys, so byte order holds by construction; check
        // that each entry carries its own key.
        for (const auto& [id, permission] : manifest.permissions) EXPECT_EQ(permission.identifier, id);
    }
    EXPECT_EQ(framework_permissions, 326u);
}

TEST(Manifests, CoreDefaultGroupGathersThePluginDefaultsInOrder) {
    const auto manifests = pelun::permission_manifests();
    const auto core = std::ranges::find(manifests, std::string("core"), &fw::PermissionManifest::key);
    ASSERT_NE(core, manifests.end());
    const std::vector<std::string> expected = {
        "core:path:default",  "core:event:default", "core:window:default",
        "core:webview:default", "core:app:default", "core:image:default",
        "core:resources:default", "core:menu:default", "core:tray:default",
    };
    EXPECT_EQ(core->default_group->permissions, expected);
}

TEST(Manifests, PluginDefaultGroupsAllowExactlyTheTableCommands) {
    for (const fw::PermissionManifest& manifest : pelun::permission_manifests()) {
        if (!manifest.key.starts_with("core:")) continue;
        SCOPED_TRACE(manifest.key);
        const std::string plugin = manifest.key.substr(5);
        std::vector<std::string> allowed;
        for (const std::string& member : manifest.default_group->permissions) {
            EXPECT_TRUE(member.starts_with("allow-")) << member;
            const auto permission = manifest.permissions.find(member);
            ASSERT_NE(permission, manifest.permissions.end()) << member;
            EXPECT_TRUE(permission->second.denied.empty());
            ASSERT_EQ(permission->second.allowed.size(), 1u);
            allowed.push_back(permission->second.allowed[0]);
        }
        std::vector<std::string> expected = kExpectedFrameworkCommands.at(plugin);
        std::ranges::sort(expected);
        std::ranges::sort(allowed);
        EXPECT_EQ(allowed, expected);
    }
}

TEST(Manifests, FrameworkPermissionsNameOneCommandEach) {
    for (const fw::PermissionManifest& manifest : pelun::permission_manifests()) {
        if (!manifest.key.starts_with("core:")) continue;
        for (const auto& [id, permission] : manifest.permissions) {
            SCOPED_TRACE(manifest.key + " " + id);
            const bool allow = id.starts_with("allow-");
            ASSERT_TRUE(allow || id.starts_with("deny-"));
            const auto& named = allow ? permission.allowed : permission.denied;
            const auto& other = allow ? permission.denied : permission.allowed;
            ASSERT_EQ(named.size(), 1u);
            EXPECT_TRUE(other.empty());
            EXPECT_EQ(id, (allow ? "allow-" : "deny-") + kebab(named[0]));
            // Its counterpart exists.
            EXPECT_TRUE(manifest.permissions.contains((allow ? "deny-" : "allow-") + kebab(named[0])));
        }
    }
    // The commands outside the defaults are there to be refused.
    const auto manifests = pelun::permission_manifests();
    const auto window = std::ranges::find(manifests, std::string("core:window"), &fw::PermissionManifest::key);
    const auto app = std::ranges::find(manifests, std::string("core:app"), &fw::PermissionManifest::key);
    EXPECT_TRUE(window->permissions.contains("allow-close"));
    EXPECT_TRUE(app->permissions.contains("allow-default-window-icon"));
}

TEST(Manifests, AppManifestHasAnAllowAndADenyPerShellCommand) {
    const fw::PermissionManifest manifest = pelun::app_manifest();
    EXPECT_EQ(manifest.key, "__app-acl__");
    EXPECT_FALSE(manifest.default_group.has_value());
    ASSERT_EQ(manifest.permissions.size(), 52u);
    for (const std::string& command : kExpectedShellCommands) {
        SCOPED_TRACE(command);
        const auto allow = manifest.permissions.find("allow-" + kebab(command));
        const auto deny = manifest.permissions.find("deny-" + kebab(command));
        ASSERT_NE(allow, manifest.permissions.end());
        ASSERT_NE(deny, manifest.permissions.end());
        EXPECT_EQ(allow->second.allowed, std::vector<std::string>{command});
        EXPECT_TRUE(allow->second.denied.empty());
        EXPECT_TRUE(deny->second.allowed.empty());
        EXPECT_EQ(deny->second.denied, std::vector<std::string>{command});
    }
    const auto listed = pelun::shell_commands();
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), kExpectedShellCommands);
    const auto forget_here = manifest.permissions.find("allow-pelun-signin-forget-here");
    ASSERT_NE(forget_here, manifest.permissions.end());
    EXPECT_EQ(forget_here->second.allowed, std::vector<std::string>{"pelun_signin_forget_here"});
}

TEST(Capability, GrantsTheCoreDefaultsAndTheShellsAllowPermissions) {
    const fw::Capability capability = pelun::capability();
    EXPECT_EQ(capability.windows, (std::vector<std::string>{"main", "pelun-battle-*", "private-*"}));
    EXPECT_TRUE(capability.webviews.empty());
    EXPECT_TRUE(capability.local);
    ASSERT_EQ(capability.permissions.size(), 27u);
    EXPECT_EQ(capability.permissions[0], "core:default");
    for (std::size_t i = 1; i < capability.permissions.size(); ++i) {
        EXPECT_TRUE(capability.permissions[i].starts_with("allow-")) << capability.permissions[i];
    }
}

}  // namespace
