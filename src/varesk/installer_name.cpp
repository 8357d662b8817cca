#include "installer_name.h"

#include <array>

namespace pelun {
namespace {

constexpr std::size_t kMaxNameBytes = 128;
constexpr std::array<std::string_view, 4> kInstallerSuffixes{".exe", ".msi", ".appimage", ".deb"};

bool is_kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ends_with_ascii_lower(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (ascii_lower(tail[i]) != suffix[i]) return false;
    }
    return true;
}

std::expected<std::string, std::string> installer_file_name(std::string_view name) {
    const std::size_t separator = name.find_last_of("/\\");
    const std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);

    std::string cleaned;
    cleaned.reserve(last.size());
    for (const char c : last) {
        if (is_kept(c)) cleaned += c;
    }
    const std::size_t first = cleaned.find_first_not_of('.');
    if (first == std::string::npos) return std::unexpected("bad installer name");
    cleaned.erase(cleaned.find_last_not_of('.') + 1);
    cleaned.erase(0, first);
    if (cleaned.size() > kMaxNameBytes) return std::unexpected("bad installer name");

    for (const std::string_view suffix : kInstallerSuffixes) {
        if (ends_with_ascii_lower(cleaned, suffix)) return cleaned;
    }
    return std::unexpected("unsupported installer kind");
}

}  // namespace pelun
