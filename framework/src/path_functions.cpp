#include "path_functions.h"

namespace fw::paths {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
    const bool absolute = is_absolute(path);
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += kept[i];
    }
    return result.empty() ? "." : result;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += part;
    }
    return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->empty()) {
            continue;
        }
        resolved = resolved.empty() ? *it : *it + "/" + resolved;
        if (is_absolute(*it)) {
            return normalize(resolved);
        }
    }
    return normalize(std::string(cwd) + "/" + resolved);
}

Result<std::string> basename(std::string_view path, std::string_view ext) {
    std::string_view trimmed = without_trailing_slashes(path);
    std::size_t slash = trimmed.rfind('/');
    std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return fail("path `" + std::string(path) + "` has no file name");
    }
    if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
        name.remove_suffix(ext.size());
    }
    return std::string(name);
}

std::string dirname(std::string_view path) {
    std::string_view trimmed = without_trailing_slashes(path);
    std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    std::string_view parent = without_trailing_slashes(trimmed.substr(0, slash));
    while (parent.size() > 1 && parent.back() == '/') {
        parent.remove_suffix(1);
    }
    return parent.empty() ? "/" : std::string(parent);
}

std::string extname(std::string_view path) {
    std::string_view trimmed = without_trailing_slashes(path);
    std::size_t slash = trimmed.rfind('/');
    std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
        return "";
    }
    return std::string(name.substr(dot));
}

}  // namespace fw::paths
