#include "internal.h"
namespace whatwg::detail {
bool parse_host(std::string_view, bool, std::string&, HostKind&) { return false; }
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view) { return {}; }
}
