#include <charconv>

#include <fw/app.h>

namespace fw {
namespace {

// One decimal number without a sign or leading zero ("0" itself is fine).
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    SemVer version;
    const std::string_view whole = text;
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
        if (version.build.empty()) {
            return fail("invalid version `" + std::string(whole) + "`: empty build part");
        }
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
        if (version.pre_release.empty()) {
            return fail("invalid version `" + std::string(whole) + "`: empty pre-release part");
        }
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dot = text.find('.');
        std::string_view piece = i < 2 ? text.substr(0, dot) : text;
        if (i < 2 && dot == std::string_view::npos) {
            return fail("invalid version `" + std::string(whole) + "`: expected MAJOR.MINOR.PATCH");
        }
        auto number = parse_number(piece);
        if (!number) {
            return fail("invalid version `" + std::string(whole) + "`: expected MAJOR.MINOR.PATCH");
        }
        *parts[i] = *number;
        if (i < 2) {
            text = text.substr(dot + 1);
        }
    }
    return version;
}

std::string SemVer::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        text += "-" + pre_release;
    }
    if (!build.empty()) {
        text += "+" + build;
    }
    return text;
}

}  // namespace fw
