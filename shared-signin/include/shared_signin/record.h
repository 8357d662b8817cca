#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace pelun::signin {

// The signed-in session shared by the platform's desktop shells of one user. Its text and the
// vault item that holds it are read and written by every shell, so both are a format shared
// between programs.
struct SharedRecord {
    std::uint8_t v = 1;
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at = 0;
};

// Identifies the one Secret Service item that holds the record.
struct VaultEntryId {
    std::string service;
    std::string account;
};

VaultEntryId shared_vault_entry();

// True when every byte is one of A-Z a-z 0-9 + - . / = _ ~ (the empty text passes).
bool is_token_text(std::string_view text);
bool is_valid_user_id(std::string_view text);
bool is_valid_refresh_token(std::string_view text);

// Milliseconds since the Unix epoch; 0 while the clock stands before it.
std::int64_t now_ms();

std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token);

// Compact JSON with the members in the order v, user_id, refresh_token, updated_at.
std::string shared_record_json(const SharedRecord& record);

// Reads a record text as the vault holds it; nullopt for anything that is not a valid record.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

// Vault operations. A failure carries the Secret Service client's error text, which callers
// never show; "no item" and "not a valid record" are both nullopt, not failures.
std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const VaultEntryId& id);
std::expected<void, std::string> store_shared_record(const VaultEntryId& id, std::string_view text);
std::expected<void, std::string> delete_shared_record(const VaultEntryId& id);

// Makes a fresh record (stamped now) and stores it; false when the user id or the refresh token
// is not valid, or when the vault fails.
bool store_new_shared_record(const VaultEntryId& id, std::string_view user_id,
                             std::string_view refresh_token);

// The raw secret text of the item (nullopt when there is none), for callers that must look at
// an item the record rules reject. Same failures as load_shared_record.
std::expected<std::optional<std::string>, std::string> load_vault_text(const VaultEntryId& id);

}  // namespace pelun::signin
