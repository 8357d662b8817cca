// The rules of the window commands that need no window: operation words, size limits, label
// cleaning, the platform address check and the script of a further window.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <whatwg/url.h>

namespace pelun {

// The operation words of pelun_window_ctl, matched exactly and case-sensitively.
enum class WindowCtlOp { size, close, front, framed, frameless, maximize, fullscreen };
std::optional<WindowCtlOp> window_ctl_op(std::string_view word);

struct InnerSize {
    double width;
    double height;
    bool operator==(const InnerSize&) const = default;
};

// The inner size, in logical pixels, of pelun_window_ctl "size" (default 1280 x 800, width
// 320..7680, height 240..4320) and of a window of pelun_open_window (default 1280 x 800, width
// 480..7680, height 360..4320). Fractions are kept.
InnerSize window_ctl_size(std::optional<double> width, std::optional<double> height);
InnerSize open_window_size(std::optional<double> width, std::optional<double> height);

// The label of a window of pelun_open_window: only A-Z a-z 0-9 - _ kept, at most 48 of them;
// "pelun-game" when none is given or nothing is left.
inline constexpr std::string_view kDefaultWindowLabel = "pelun-game";
std::string clean_window_label(const std::optional<std::string>& label);

// The title of a window of pelun_open_window when the page gives none.
inline constexpr std::string_view kDefaultWindowTitle = "Pelun";

// The refusal texts of one opening command.
struct AddressRefusals {
    std::string_view no_panel_address;
    std::string_view bad_address;
    std::string_view foreign_host;
};
inline constexpr AddressRefusals kOpenWindowRefusals{"pelun_open_window: no panel address",
                                                     "pelun_open_window: bad address",
                                                     "pelun_open_window: foreign host refused"};
// Note: pelun_open_app_window answers a bad or foreign address without its command's name.
inline constexpr AddressRefusals kOpenAppWindowRefusals{"pelun_open_app_window: no panel address",
                                                        "bad address", "foreign host refused"};

// The address parsed, when it is https on the panel address's host (any port, user, path, query
// or fragment); else the refusal text.
std::expected<whatwg::Url, std::string> check_platform_address(std::string_view address,
                                                               const AddressRefusals& refusals);

// The initialisation script of a window of pelun_open_window: the panel address as
// window.__PL_PANEL_URL on one line, then the page script unchanged.
std::string further_window_script(std::string_view page_script);

}  // namespace pelun
