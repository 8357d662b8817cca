// Admission: the command access table's check of one call against the rules of its key, and
// the refusal text it answers otherwise.
#include "fw/access_table.h"

#include <whatwg/url.h>

namespace fw {
namespace {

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

}  // namespace fw
