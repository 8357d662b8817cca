#include "update_progress.h"

#include <algorithm>
#include <cmath>

namespace pelun {

std::int32_t download_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return -1;
    const double share = static_cast<double>(received) / static_cast<double>(total) * 100.0;
    return static_cast<std::int32_t>(std::min(std::round(share), 100.0));
}

UpdateProgress update_progress(std::uint64_t received, std::uint64_t total) {
    return UpdateProgress{.received = received, .total = total, .percent = download_percent(received, total)};
}

nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress) {
    nlohmann::ordered_json payload;
    payload["received"] = progress.received;
    payload["total"] = progress.total;
    payload["percent"] = progress.percent;
    return payload;
}

}  // namespace pelun
