#include "window_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "page_guard_rule.h"
#include "page_preamble.h"
#include "start_address.h"

namespace pelun {
namespace {

struct Limits {
    double fallback;
    double low;
    double high;
};

double limited(std::optional<double> value, Limits limits) {
    return std::clamp(value.value_or(limits.fallback), limits.low, limits.high);
}

bool kept_in_label(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

constexpr std::size_t kMaxLabelLength = 48;

}  // namespace

std::optional<WindowCtlOp> window_ctl_op(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, WindowCtlOp>, 7> words{{
        {"size", WindowCtlOp::size},
        {"close", WindowCtlOp::close},
        {"front", WindowCtlOp::front},
        {"framed", WindowCtlOp::framed},
        {"frameless", WindowCtlOp::frameless},
        {"maximize", WindowCtlOp::maximize},
        {"fullscreen", WindowCtlOp::fullscreen},
    }};
    for (const auto& [name, op] : words) {
        if (name == word) return op;
    }
    return std::nullopt;
}

InnerSize window_ctl_size(std::optional<double> width, std::optional<double> height) {
    return {limited(width, {1280, 320, 7680}), limited(height, {800, 240, 4320})};
}

InnerSize open_window_size(std::optional<double> width, std::optional<double> height) {
    return {limited(width, {1280, 480, 7680}), limited(height, {800, 360, 4320})};
}

std::string clean_window_label(const std::optional<std::string>& label) {
    std::string cleaned;
    // Bytes of a multi-byte UTF-8 sequence are all 0x80 or above, so a non-ASCII character is
    // dropped whole.
    for (char c : label ? std::string_view(*label) : kDefaultWindowLabel) {
        if (cleaned.size() == kMaxLabelLength) break;
        if (kept_in_label(c)) cleaned += c;
    }
    return cleaned.empty() ? std::string(kDefaultWindowLabel) : cleaned;
}

std::expected<whatwg::Url, std::string> check_platform_address(std::string_view address,
                                                               const AddressRefusals& refusals) {
    std::optional<whatwg::Url> panel = whatwg::Url::parse(panel_address);
    if (!panel) return std::unexpected(std::string(refusals.no_panel_address));
    std::optional<whatwg::Url> url = whatwg::Url::parse(address);
    if (!url) return std::unexpected(std::string(refusals.bad_address));
    if (!is_https_on_host_of(*url, *panel)) return std::unexpected(std::string(refusals.foreign_host));
    return std::move(*url);
}

std::string further_window_script(std::string_view page_script) {
    std::string script = page_global_line("__PL_PANEL_URL", panel_address);
    script += page_script;
    return script;
}

}  // namespace pelun
