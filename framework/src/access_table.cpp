#include "fw/access_table.h"

#include <fnmatch.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <whatwg/url.h>

namespace fw {
namespace {

[[noreturn]] void build_defect(std::string_view what, std::string_view text) {
    std::fprintf(stderr, "access table: %.*s \"%.*s\"\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(text.size()), text.data());
    std::abort();
}

bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// The index just past the bracket set that opens at text[open], or npos when it never closes.
// This follows fnmatch's reading: "!" or "^" may negate, a "]" right at the start is a member, a
// backslash quotes the next character and "[:class:]" may appear inside.
std::size_t bracket_end(std::string_view text, std::size_t open) {
    std::size_t i = open + 1;
    if (i < text.size() && (text[i] == '!' || text[i] == '^')) ++i;
    if (i < text.size() && text[i] == ']') ++i;
    while (i < text.size()) {
        if (text[i] == ']') return i + 1;
        if (text[i] == '\\') {
            i += 2;
        } else if (text[i] == '[' && i + 1 < text.size() &&
                   (text[i + 1] == ':' || text[i + 1] == '.' || text[i + 1] == '=')) {
            const char kind = text[i + 1];
            const std::size_t close = text.find(std::string{kind, ']'}, i + 2);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close + 2;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

bool glob_well_formed(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            if (i + 1 == text.size()) return false;
            i += 2;
        } else if (text[i] == '[') {
            i = bracket_end(text, i);
            if (i == std::string_view::npos) return false;
        } else {
            ++i;
        }
    }
    return true;
}

bool is_scheme(std::string_view s) {
    if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// A host name as the URL parser writes it back for an ASCII domain: dot-separated non-empty
// labels of lower-case letters, digits and hyphens.
bool is_canonical_domain(std::string_view s) {
    if (s.empty()) return false;
    std::size_t label = 0;
    for (char c : s) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
        ++label;
    }
    return label != 0;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// The caller's address, parsed at most once per admission and only when a remote rule asks.
class CallerAddress {
public:
    explicit CallerAddress(const Caller& caller) : caller_(caller) {}

    const whatwg::Url* get() {
        if (caller_.parsed_url) return caller_.parsed_url;
        if (!tried_) {
            tried_ = true;
            parsed_ = whatwg::Url::parse(caller_.url);
        }
        return parsed_ ? &*parsed_ : nullptr;
    }

private:
    const Caller& caller_;
    bool tried_ = false;
    std::optional<whatwg::Url> parsed_;
};

bool any_glob_matches(const std::vector<LabelGlob>& globs, std::string_view label) {
    for (const LabelGlob& glob : globs) {
        if (glob.matches(label)) return true;
    }
    return false;
}

bool rule_matches(const AccessRule& rule, const Caller& caller, CallerAddress& address) {
    // The label tests come first: they are the cheapest and spare the address parse for a
    // window that no rule names.
    if (!any_glob_matches(rule.webview_labels, caller.webview_label) &&
        !any_glob_matches(rule.window_labels, caller.window_label)) {
        return false;
    }
    const UrlPattern* pattern = rule.origin.pattern();
    if (!pattern) return caller.local;
    if (caller.local) return false;
    const whatwg::Url* url = address.get();
    return url && pattern->matches(*url);
}

bool any_rule_matches(const CommandAccessTable::RuleMap& rules, const Caller& caller,
                      CallerAddress& address) {
    const auto it = rules.find(caller.key);
    if (it == rules.end()) return false;
    for (const AccessRule& rule : it->second) {
        if (rule_matches(rule, caller, address)) return true;
    }
    return false;
}

}  // namespace

std::optional<LabelGlob> LabelGlob::parse(std::string_view text) {
    if (!glob_well_formed(text)) return std::nullopt;
    LabelGlob glob;
    glob.text_ = std::string(text);
    const std::string_view head = text.ends_with('*') ? text.substr(0, text.size() - 1) : text;
    const bool plain_head = std::ranges::none_of(head, is_glob_special);
    if (plain_head && head.size() == text.size()) {
        glob.form_ = Form::exact;
        glob.literal_ = glob.text_;
    } else if (plain_head) {
        glob.form_ = Form::prefix;
        glob.literal_ = std::string(head);
    }
    return glob;
}

bool LabelGlob::matches(std::string_view label) const {
    switch (form_) {
    case Form::exact:
        return label == literal_;
    case Form::prefix:
        return label.starts_with(literal_);
    case Form::general:
        break;
    }
    // fnmatch reads C strings: a label with a NUL byte would be cut short there and could pass for
    // another label, so it matches nothing.
    if (label.find('\0') != std::string_view::npos) return false;
    const std::string subject(label);
    return ::fnmatch(text_.c_str(), subject.c_str(), 0) == 0;
}

std::optional<UrlPattern> UrlPattern::parse(std::string_view text) {
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    UrlPattern pattern;
    pattern.text_ = std::string(text);
    pattern.scheme_ = std::string(text.substr(0, separator));
    if (!is_scheme(pattern.scheme_)) return std::nullopt;

    std::string_view rest = text.substr(separator + 3);
    const std::size_t host_end = rest.find_first_of(":/");
    std::string_view host = rest.substr(0, host_end);
    rest = host_end == std::string_view::npos ? std::string_view{} : rest.substr(host_end);

    if (host.starts_with("*.")) {
        pattern.any_subdomain_ = true;
        host.remove_prefix(2);
    }
    if (!is_canonical_domain(host)) return std::nullopt;
    pattern.host_ = pattern.any_subdomain_ ? "." + std::string(host) : std::string(host);

    if (rest.starts_with(':')) {
        const std::size_t port_end = rest.find('/');
        const std::string_view digits = rest.substr(1, port_end == std::string_view::npos ? rest.size() - 1 : port_end - 1);
        if (digits.empty() || digits.size() > 5 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        unsigned value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (value > 65535) return std::nullopt;
        // The URL parser keeps no port equal to the scheme's default, so neither does the pattern.
        if (default_port(pattern.scheme_) != value) pattern.port_ = static_cast<std::uint16_t>(value);
        rest = port_end == std::string_view::npos ? std::string_view{} : rest.substr(port_end);
    }
    // No path, "/" and "/*" all mean any path; with no query or fragment named, any of them.
    if (!rest.empty() && rest != "/" && rest != "/*") return std::nullopt;
    return pattern;
}

bool UrlPattern::matches(const whatwg::Url& url) const {
    if (url.scheme_view() != scheme_) return false;
    if (url.has_credentials()) return false;
    if (url.port_number() != port_) return false;
    const std::string_view hostname = url.hostname_view();
    if (!any_subdomain_) return hostname == host_;
    // "*." needs at least one character before the dot: the bare domain is not its own
    // sub-domain, and neither is the domain behind an empty label.
    return hostname.size() > host_.size() && hostname.ends_with(host_);
}

Result<void> CommandAccessTable::admit(const Caller& caller) const {
    CallerAddress address(caller);
    if (!denied_.empty() && any_rule_matches(denied_, caller, address)) {
        return fail(refusal(caller.key));
    }
    if (!any_rule_matches(allowed_, caller, address)) return fail(refusal(caller.key));
    return {};
}

std::string CommandAccessTable::refusal(std::string_view key) {
    std::string text = "Command ";
    text += key;
    text += " not allowed by ACL";
    return text;
}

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
    explicit PermissionResolver(std::span<const PermissionManifest> manifests) {
        for (const PermissionManifest& manifest : manifests) {
            if (!by_key_.emplace(manifest.key, &manifest).second) build_defect("duplicate manifest", manifest.key);
        }
    }

    void grant(std::string_view reference) {
        const std::size_t colon = reference.rfind(':');
        if (colon == std::string_view::npos) {
            grant_in(kAppManifestKey, reference);
        } else {
            grant_in(reference.substr(0, colon), reference.substr(colon + 1));
        }
    }

    std::set<std::string> allowed;
    std::set<std::string> denied;

private:
    void grant_in(std::string_view manifest_key, std::string_view name) {
        const auto manifest_it = by_key_.find(manifest_key);
        if (manifest_it == by_key_.end()) build_defect("unknown permission manifest", manifest_key);
        const PermissionManifest& manifest = *manifest_it->second;

        const PermissionGroup* group = nullptr;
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
                if (member.find(':') == std::string::npos) {
                    grant_in(manifest_key, member);
                } else {
                    grant(member);
                }
            }
            visiting_.erase(visit_key);
            return;
        }

        const auto permission = manifest.permissions.find(name);
        if (permission == manifest.permissions.end()) {
            build_defect("unknown permission", std::string(manifest_key) + ':' + std::string(name));
        }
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
    if (capability.local) rules.push_back({CallerOrigin::local(), windows, webviews, std::nullopt});
    for (const std::string& text : capability.remote_urls) {
        rules.push_back({CallerOrigin::remote(require_pattern(text)), windows, webviews, std::nullopt});
    }

    PermissionResolver resolver(manifests);
    for (const std::string& reference : capability.permissions) resolver.grant(reference);

    CommandAccessTable::RuleMap allowed;
    for (const std::string& key : resolver.allowed) allowed.emplace(key, rules);
    CommandAccessTable::RuleMap denied;
    for (const std::string& key : resolver.denied) denied.emplace(key, rules);
    return CommandAccessTable(std::move(allowed), std::move(denied));
}

}  // namespace fw
