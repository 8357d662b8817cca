// The file name under which a download from the page is kept, cleaned of everything that could
// make it a path or an unexpected kind of file.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace pelun {

// The name's last path segment (after the last "/" or "\"), with every character other than an
// ASCII letter or digit, "-", "." and "_" dropped and the dots at both ends removed; letter case
// is kept. Fails with "bad installer name" when nothing or more than 128 bytes remain, and with
// "unsupported installer kind" unless the name ends, in any letter case, with ".exe", ".msi",
// ".appimage" or ".deb".
std::expected<std::string, std::string> installer_file_name(std::string_view name);

// True when `name` ends with `suffix`, ASCII letters compared without regard to case. `suffix`
// is given in lower case.
bool ends_with_ascii_lower(std::string_view name, std::string_view suffix);

}  // namespace pelun
