// Label globs: the parse of a window or web-view label glob and its match, direct for the plain
// and plain-then-"*" forms and through fnmatch(3) for every other one.
#include "fw/access_table.h"

#include <fnmatch.h>

#include <algorithm>

namespace fw {
namespace {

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

}  // namespace fw
