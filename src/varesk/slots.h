// The two download slots and what can be done with them: a begin announces a file, chunks of
// base64 text append its bytes, and the store slot can be cancelled. Every operation takes the
// slot's own lock; the two slots never share one. None of this needs the toolkit.
//
// The store install takes its finished download out of the store slot with take_download(); the
// update install reads the update slot with copy_download() and leaves it as it is.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "main/download_slot.h"

namespace pelun {

// A slot's lock, its record and the name of its folder in the temporary folder.
struct SlotAccess {
    std::mutex& lock;
    DownloadSlot& record;
    std::string_view folder_name;
};

inline constexpr char kUpdateFolder[] = "pelun-update";
inline constexpr char kStoreFolder[] = "pelun-varesk";
inline constexpr char kNoDownload[] = "no download in progress";

SlotAccess slot_access(UpdateSlot& slot);
SlotAccess slot_access(StoreSlot& slot);

// Starts a download afresh: cleans `filename` (installer_file_name), creates or truncates the
// file in the slot's folder, then records it with `total` (0 when not given) and nothing
// received. Gives the file's full path as text (invalid UTF-8 replaced by U+FFFD). A previous
// download's file is forgotten, not deleted.
std::expected<std::string, std::string> begin_download(SlotAccess slot, std::string_view filename,
                                                       std::optional<std::uint64_t> total);

// The slot's counts after a chunk was written.
struct ChunkWritten {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
};

// Decodes `data` (decode_base64) and appends it to the slot's file, holding the slot's lock
// across the open, the write and the close. Fails with "bad base64" before the slot is looked
// at, with kNoDownload when the slot is empty, or with the system error's text (received is then
// unchanged).
std::expected<ChunkWritten, std::string> append_chunk(SlotAccess slot, std::string_view data);

// Empties the slot and deletes its file, if any; a failure to delete is ignored.
void cancel_download(SlotAccess slot);

// The slot's record, copied under its lock; the slot is left as it is.
DownloadSlot copy_download(SlotAccess slot);

// The slot's record, taken out under its lock; the slot is empty afterwards.
DownloadSlot take_download(SlotAccess slot);

// True when the download's file (the record must have a path) exists, is not empty and holds
// exactly the bytes received.
bool holds_received_bytes(const DownloadSlot& download);

// A path as text for the page, invalid UTF-8 sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace pelun
