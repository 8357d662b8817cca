// The progress of an update download, as the page hears it after every written chunk.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace pelun {

inline constexpr char kUpdateProgressEvent[] = "pelun://update-progress";

struct UpdateProgress {
    std::uint64_t received = 0;  // bytes received after the chunk
    std::uint64_t total = 0;     // the announced total, 0 when unknown
    std::int32_t percent = 0;    // 0 to 100, or -1 when the total is unknown
};

// received ÷ total as a whole percentage, halves rounded away from zero, at most 100; -1 when the
// total is unknown (0).
std::int32_t download_percent(std::uint64_t received, std::uint64_t total);

UpdateProgress update_progress(std::uint64_t received, std::uint64_t total);

// The event's payload, its keys in the order "received", "total", "percent".
nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress);

}  // namespace pelun
