// The download slots: one per purpose (the shell's own update, the app store), each behind its
// own lock and registered as its own type of application state, so the two never meet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace pelun {

// One download in progress, or none.
struct DownloadSlot {
    std::optional<std::filesystem::path> path;  // absent: no download in progress
    std::uint64_t total = 0;                     // announced size in bytes; 0 means unknown
    std::uint64_t received = 0;                  // bytes written since the last begin
};

// A slot and the lock that guards it. `Purpose` only makes each slot a type of its own.
template <class Purpose>
struct GuardedSlot {
    std::mutex lock;
    DownloadSlot slot;  // guarded by lock

    GuardedSlot() = default;
    // Note: moving is only for handing a new, empty slot to the application state, before any
    // other thread can see it; the moved-to slot gets a lock of its own.
    GuardedSlot(GuardedSlot&& other) noexcept : slot(std::move(other.slot)) {}
};

struct UpdatePurpose;
struct StorePurpose;
using UpdateSlot = GuardedSlot<UpdatePurpose>;
using StoreSlot = GuardedSlot<StorePurpose>;

}  // namespace pelun
