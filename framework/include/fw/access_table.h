// Permissions and the command access table.
//
// Every page call goes through one check before anything of the application runs: the command
// access table looks the command key up and admits the call when one of the key's rules accepts
// the caller's origin (a local page, or a remote address that matches the rule's pattern) and the
// label of the calling window or web view. The table is the resolved form of a capability: the
// permission manifests say which commands each permission allows or denies, and a capability grants
// permissions to window labels and page origins. Resolution and every parse of a glob or address
// pattern happen once, when the table is built; a call costs one ordered-map lookup and a few
// cheap comparisons.
//
// Use by the command channel:
//
//     fw::Caller caller{.key = key, .local = is_local_page, .url = current_uri,
//                       .window_label = window_label, .webview_label = webview_label};
//     if (auto admitted = table.admit(caller); !admitted) reject(admitted.error());
//
// `admit` is const and touches no shared state, so it may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"

namespace whatwg {
class Url;
}

namespace fw {

// The name of the application's own permission manifest. A permission reference without a
// manifest part ("allow-open") names a permission of this manifest, and the commands it allows are
// the application's own (their keys are the bare command names).
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// A glob over a window or web-view label, matched with fnmatch(3) without flags: the whole label,
// case-sensitive, "*" matching any run of characters ("/" and a leading "." included), "?" one
// character, "[...]" one character of a set or range, "\" quoting the next character. Globs that
// are plain text or plain text followed by one "*" (the usual forms) are compared directly, which
// gives the same answer as fnmatch without its cost.
class LabelGlob {
public:
    // Nullopt for a glob that is not well formed: empty, holding a NUL byte, ending in a lone
    // backslash or with a bracket set that is never closed.
    static std::optional<LabelGlob> parse(std::string_view text);

    const std::string& text() const { return text_; }
    bool matches(std::string_view label) const;

private:
    enum class Form : std::uint8_t { exact, prefix, general };
    LabelGlob() = default;

    std::string text_;     // as written; NUL-terminated for fnmatch
    std::string literal_;  // the whole label (exact) or its required beginning (prefix)
    Form form_ = Form::general;
};

// A remote address pattern, written as a URL Pattern constructor string (URL Pattern standard)
// and read in the forms that access tables use:
//
//     scheme "://" host [":" port] ["/" | "/*"]       host = name | "*." name
//
// The scheme and host stay as written (lower-case ASCII, as the URL parser writes them back). A
// host "*." + name matches every sub-domain of name at any depth but not name itself; the part
// before the dot must not be empty (".name" is the bare name behind an empty label, not a
// sub-domain). A pattern
// without a port matches only addresses on the scheme's default port, exactly as a pattern whose
// port component is the empty string does. Path, query and fragment are not named, so any path,
// query and fragment match. Other pattern forms are refused when the table is built. A pattern
// names no user name or password, so, as the URL Pattern standard reads the components a pattern
// leaves out, an address with any user name and password matches as one without.
class UrlPattern {
public:
    static std::optional<UrlPattern> parse(std::string_view text);

    const std::string& text() const { return text_; }
    bool matches(const whatwg::Url& url) const;

private:
    UrlPattern() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;  // the whole hostname, or the required ending (".name") for "*." hosts
    bool any_subdomain_ = false;
    std::optional<std::uint16_t> port_;  // nullopt: no port in the address (the default port)
};

// Where a page comes from: the application's own local pages, or a remote page whose full current
// address matches a pattern.
class CallerOrigin {
public:
    static CallerOrigin local() { return CallerOrigin(); }
    static CallerOrigin remote(UrlPattern pattern) { return CallerOrigin(std::move(pattern)); }

    bool is_local() const { return !pattern_.has_value(); }
    // The pattern of a remote origin; null for a local one.
    const UrlPattern* pattern() const { return pattern_ ? &*pattern_ : nullptr; }

private:
    CallerOrigin() = default;
    explicit CallerOrigin(UrlPattern pattern) : pattern_(std::move(pattern)) {}

    std::optional<UrlPattern> pattern_;
};

// One way in which a command may be called. The call must come from the origin, and either a
// web-view-label glob must match the calling web view's label or a window-label glob must match
// the label of the window that holds it.
struct AccessRule {
    CallerOrigin origin;
    std::vector<LabelGlob> window_labels;
    std::vector<LabelGlob> webview_labels;
    // Note: scopes are carried for completeness of the rule's shape; the framework defines no
    // scoped commands, so nothing reads them.
    std::optional<std::string> scope;
};

// The caller of one page command as the command channel sees it. `local` is the channel's
// decision that the page is one of the application's own (the app-page scheme and host, or a
// custom page scheme of the web view); `url` is the web view's full current address, read only
// for remote rules. A channel that keeps the parsed address may pass it in `parsed_url` (then
// `url` is not read).
struct Caller {
    std::string_view key;
    bool local = false;
    std::string_view url;
    std::string_view window_label;
    std::string_view webview_label;
    const whatwg::Url* parsed_url = nullptr;
};

// The command access table: for each command key (the bare name of an application command, or
// "plugin:" + plugin + "|" + command for a framework command) the rules that admit a call, and
// the rules that refuse one. Built once and read-only afterwards.
class CommandAccessTable {
public:
    using RuleMap = std::map<std::string, std::vector<AccessRule>, std::less<>>;

    // An empty table admits nothing.
    CommandAccessTable() = default;
    CommandAccessTable(RuleMap allowed, RuleMap denied)
        : allowed_(std::move(allowed)), denied_(std::move(denied)) {}

    const RuleMap& allowed() const { return allowed_; }
    const RuleMap& denied() const { return denied_; }

    // Admits the call, or refuses it with "Command <key> not allowed by ACL". A call is refused
    // when a denying rule of its key matches, when its key has no allowing rules, or when none of
    // them matches.
    Result<void> admit(const Caller& caller) const;

    // The refusal text for a key.
    static std::string refusal(std::string_view key);

private:
    RuleMap allowed_;
    RuleMap denied_;
};

// A permission of a manifest: the commands it allows and those it denies.
struct CommandPermission {
    std::string identifier;
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
};

// A named list of permissions. A member is a permission or group of the same manifest by its
// identifier ("allow-title"), or of another manifest by a full reference ("core:window:default").
struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

// A named set of permissions: the application's own ("__app-acl__"), the framework's ("core",
// "core:<plugin>"), or another plugin's.
struct PermissionManifest {
    std::string key;
    std::optional<PermissionGroup> default_group;
    std::map<std::string, CommandPermission, std::less<>> permissions;
    std::map<std::string, PermissionGroup, std::less<>> groups;
};

// A grant of permissions to windows and web views by label and to page origins. Permission
// references are "<manifest>:<identifier>" ("core:default", "core:window:allow-title"; the
// identifier "default" names the manifest's default group) or a bare identifier of the
// application's own manifest ("allow-open").
struct Capability {
    std::vector<std::string> windows;   // window-label globs
    std::vector<std::string> webviews;  // web-view-label globs
    bool local = true;                  // the application's own pages
    std::vector<std::string> remote_urls;  // remote address patterns (UrlPattern)
    std::vector<std::string> permissions;
};

// Resolves a capability against manifests into a table. Every command that a granted permission
// allows gets one rule per origin of the capability (local first, then the remote patterns in
// order), each carrying the capability's globs; every command that a granted permission denies
// gets the same rules in the denied part. A command key granted twice keeps one set of rules.
// A glob, pattern or permission reference that does not resolve is a defect of the build: the
// process ends with a line on standard error.
CommandAccessTable resolve_capability(const Capability& capability,
                                      std::span<const PermissionManifest> manifests);

// The command key of a command listed in a manifest: the bare name for the application's own
// manifest, "plugin:<plugin>|<command>" for "core:<plugin>" and for any other manifest key.
std::string command_key(std::string_view manifest_key, std::string_view command);

// The parse of one glob or pattern of a built-in table: a text that does not parse ends the
// process with a line on standard error.
LabelGlob require_glob(std::string_view text);
UrlPattern require_pattern(std::string_view text);

}  // namespace fw
