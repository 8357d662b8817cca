// The path functions of the `path` command set: lexical operations on POSIX paths, touching no
// file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fw/json.h>

namespace fw::paths {

// Removes "." components, resolves ".." against the component before it, folds repeated slashes
// and drops a trailing one. "" and a path that cancels out give "."; ".." above the root stays at
// the root; leading ".." of a relative path are kept.
std::string normalize(std::string_view path);
// The parts joined with "/" (empty parts skipped), then normalized; no parts give ".".
std::string join(const std::vector<std::string>& parts);
// The parts resolved right to left until one is absolute, on top of `cwd`, then normalized.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
// The last component, trailing slashes ignored; `ext` is cut from its end when it matches and is
// not the whole name. A path without a last component ("" or "/") is an error.
Result<std::string> basename(std::string_view path, std::string_view ext = {});
// Everything before the last component: "." when there is none, "/" for the root.
std::string dirname(std::string_view path);
// The extension of the last component with its dot (".txt"), or "" when there is none; a leading
// dot alone (".profile") is no extension.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace fw::paths
