#include "internal.h"
namespace whatwg {
class UrlParser {};
std::optional<Url> Url::parse(std::string_view, const Url*) { return std::nullopt; }
}
