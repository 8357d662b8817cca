// The lenient base64 decoder of the download chunks.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pelun {

// Decodes base64 text of the RFC 4648 alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/") leniently:
// tab, line feed, carriage return and space are skipped, the first "=" ends the input (nothing
// after it is read and no padding is checked), and bits left over at the end are dropped, so the
// number of symbols need not be a multiple of 4. Any other byte fails with "bad base64".
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace pelun
