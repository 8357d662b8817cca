// Shared pieces of the URL library that are not part of its public interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "whatwg/url.h"

namespace whatwg::detail {

// The special schemes, and blob (whose origin is read from its path); other schemes are `other`.
enum class SchemeKind : std::uint8_t { other, http, https, ws, wss, ftp, file, blob };

SchemeKind scheme_kind(std::string_view scheme);
bool is_special(SchemeKind kind);
// The default port of a special scheme, or -1.
int default_port(SchemeKind kind);

// The host parser: appends the serialized host to `out` and gives its kind, or false on
// failure (when `out` is left as it was). `input` is valid UTF-8 without tabs or newlines.
bool parse_host(std::string_view input, bool not_special, std::string& out, HostKind& kind);

// Decodes application/x-www-form-urlencoded text into name-value pairs.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query);

}  // namespace whatwg::detail
