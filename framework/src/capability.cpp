// Capability resolution: a capability and the permission manifests become a command access table;
// also the command key of a manifest's command and the parses of a built-in table's globs and
// patterns, whose failure is a defect of the build.
#include "fw/access_table.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace fw {
namespace {

// Prints the defect and aborts. It never returns, so callers use the parsed value or found entry
// right after their check with no other way out. The views need not end in NUL, hence the explicit
// lengths.
[[noreturn]] void build_defect(std::string_view what, std::string_view text) {
    std::fprintf(stderr, "access table: %.*s \"%.*s\"\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(text.size()), text.data());
    std::abort();
}

}  // namespace

// An application command keeps its bare name, while other manifests get a prefixed key:
// "core:window" with "show" gives "plugin:window|show". Only a leading "core:" is dropped, so the
// manifests "core:window" and "window" would share their keys.
std::string command_key(std::string_view manifest_key, std::string_view command) {
    if (manifest_key == kAppManifestKey) return std::string(command);
    std::string_view plugin = manifest_key;
    if (plugin.starts_with("core:")) plugin.remove_prefix(5);
    std::string key = "plugin:";
    key += plugin;
    key += '|';
    key += command;
    return key;
}

LabelGlob require_glob(std::string_view text) {
    auto glob = LabelGlob::parse(text);
    if (!glob) build_defect("malformed label glob", text);
    return std::move(*glob);
}

UrlPattern require_pattern(std::string_view text) {
    auto pattern = UrlPattern::parse(text);
    if (!pattern) build_defect("malformed remote address pattern", text);
    return std::move(*pattern);
}

namespace {

// Expands permission references into the command keys they allow and deny.
class PermissionResolver {
public:
    // The index holds views of the manifests' keys and pointers to the manifests themselves, so
    // the span's elements must stay in place for as long as the resolver is used.
    explicit PermissionResolver(std::span<const PermissionManifest> manifests) {
        for (const PermissionManifest& manifest : manifests) {
            if (!by_key_.emplace(manifest.key, &manifest).second) build_defect("duplicate manifest", manifest.key);
        }
    }

    void grant(std::string_view reference) {
        // The split is at the last colon because a manifest key may hold one itself:
        // "core:window:default" names "default" in "core:window".
        const std::size_t colon = reference.rfind(':');
        if (colon == std::string_view::npos) {
            grant_in(kAppManifestKey, reference);
        } else {
            grant_in(reference.substr(0, colon), reference.substr(colon + 1));
        }
    }

    // Sets, so a command reached through several permissions is entered once.
    std::set<std::string> allowed;
    std::set<std::string> denied;

private:
    void grant_in(std::string_view manifest_key, std::string_view name) {
        const auto manifest_it = by_key_.find(manifest_key);
        if (manifest_it == by_key_.end()) build_defect("unknown permission manifest", manifest_key);
        const PermissionManifest& manifest = *manifest_it->second;

        const PermissionGroup* group = nullptr;
        // The lookup order matters: "default" means the manifest's default group before anything
        // else, and a group hides a permission of the same name.
        if (name == "default") {
            if (!manifest.default_group) build_defect("manifest without a default group", manifest_key);
            group = &*manifest.default_group;
        } else if (const auto it = manifest.groups.find(name); it != manifest.groups.end()) {
            group = &it->second;
        }
        if (group) {
            std::string visit_key = std::string(manifest_key) + ':' + std::string(name);
            // A group that contains itself, directly or not, would never end.
            if (!visiting_.insert(visit_key).second) build_defect("permission group cycle", visit_key);
            for (const std::string& member : group->permissions) {
                // A member without a colon belongs to this group's own manifest, whereas grant
                // would look it up in the application's.
                if (member.find(':') == std::string::npos) {
                    grant_in(manifest_key, member);
                } else {
                    grant(member);
                }
            }
            // Only the groups on the current path stay marked, so two groups may both include a
            // third without being taken for a cycle.
            visiting_.erase(visit_key);
            return;
        }

        const auto permission = manifest.permissions.find(name);
        if (permission == manifest.permissions.end()) {
            build_defect("unknown permission", std::string(manifest_key) + ':' + std::string(name));
        }
        // A command may end up in both sets; nothing is cancelled here, and both go to the access
        // table.
        for (const std::string& command : permission->second.allowed) allowed.insert(command_key(manifest_key, command));
        for (const std::string& command : permission->second.denied) denied.insert(command_key(manifest_key, command));
    }

    std::map<std::string_view, const PermissionManifest*, std::less<>> by_key_;
    std::set<std::string> visiting_;
};

}  // namespace

CommandAccessTable resolve_capability(const Capability& capability,
                                      std::span<const PermissionManifest> manifests) {
    std::vector<LabelGlob> windows;
    for (const std::string& text : capability.windows) windows.push_back(require_glob(text));
    std::vector<LabelGlob> webviews;
    for (const std::string& text : capability.webviews) webviews.push_back(require_glob(text));

    std::vector<AccessRule> rules;
    // One rule per origin, each with its own copy of the globs: a local capability with two remote
    // addresses gives three rules. With neither, the list is empty, yet the keys are still entered
    // below.
    if (capability.local) rules.push_back({CallerOrigin::local(), windows, webviews, std::nullopt});
    for (const std::string& text : capability.remote_urls) {
        rules.push_back({CallerOrigin::remote(require_pattern(text)), windows, webviews, std::nullopt});
    }

    PermissionResolver resolver(manifests);
    for (const std::string& reference : capability.permissions) resolver.grant(reference);

    CommandAccessTable::RuleMap allowed;
    // The rules do not depend on the permission, so each key gets the whole list, and denials
    // cover the same origins and windows as grants.
    for (const std::string& key : resolver.allowed) allowed.emplace(key, rules);
    CommandAccessTable::RuleMap denied;
    for (const std::string& key : resolver.denied) denied.emplace(key, rules);
    return CommandAccessTable(std::move(allowed), std::move(denied));
}

}  // namespace fw
