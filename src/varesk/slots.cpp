#include "slots.h"

#include <system_error>
#include <utility>

#include <glib.h>

#include "base64.h"
#include "download_files.h"
#include "installer_name.h"

namespace pelun {

SlotAccess slot_access(UpdateSlot& slot) { return SlotAccess{slot.lock, slot.slot, kUpdateFolder}; }
SlotAccess slot_access(StoreSlot& slot) { return SlotAccess{slot.lock, slot.slot, kStoreFolder}; }

std::string path_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

bool holds_received_bytes(const DownloadSlot& download) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(*download.path, error);
    return !error && size != 0 && size == download.received;
}

std::expected<std::string, std::string> begin_download(SlotAccess slot, std::string_view filename,
                                                       std::optional<std::uint64_t> total) {
    auto name = installer_file_name(filename);
    if (!name) return std::unexpected(std::move(name.error()));
    const std::filesystem::path folder = temporary_folder() / slot.folder_name;
    if (auto created = create_download_file(folder, *name); !created) {
        return std::unexpected(std::move(created.error()));
    }
    std::filesystem::path path = folder / *name;
    std::string text = path_text(path);
    {
        std::lock_guard held(slot.lock);
        slot.record = DownloadSlot{.path = std::move(path), .total = total.value_or(0), .received = 0};
    }
    return text;
}

std::expected<ChunkWritten, std::string> append_chunk(SlotAccess slot, std::string_view data) {
    auto bytes = decode_base64(data);
    if (!bytes) return std::unexpected(std::move(bytes.error()));

    std::lock_guard held(slot.lock);
    if (!slot.record.path) return std::unexpected(kNoDownload);
    if (auto written = append_to_download_file(*slot.record.path, *bytes); !written) {
        return std::unexpected(std::move(written.error()));
    }
    slot.record.received += bytes->size();
    return ChunkWritten{.received = slot.record.received, .total = slot.record.total};
}

void cancel_download(SlotAccess slot) {
    std::lock_guard held(slot.lock);
    DownloadSlot taken = std::exchange(slot.record, DownloadSlot{});
    if (taken.path) remove_download_file(*taken.path);
}

DownloadSlot copy_download(SlotAccess slot) {
    std::lock_guard held(slot.lock);
    return slot.record;
}

DownloadSlot take_download(SlotAccess slot) {
    std::lock_guard held(slot.lock);
    return std::exchange(slot.record, DownloadSlot{});
}

}  // namespace pelun
