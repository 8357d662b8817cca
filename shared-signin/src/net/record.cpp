/*
 * Turns the shared sign-in record into JSON text for the vault and back, and decides which texts
 * count as a record. Reading runs from the vault text through parse_shared_record, which picks the
 * object or array reader and then checks the values; writing runs through new_shared_record and
 * shared_record_json. Both directions use the same user id and token checks, so a record written
 * by store_new_shared_record can be read back. Nothing here takes the device lock, so a caller
 * that reads, changes and writes the record has to hold it.
 */
#include "shared_signin/record.h"

#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

namespace pelun::signin {

namespace {

using nlohmann::json;

// The limits count bytes and are inclusive: a token of 16 or 4096 bytes passes, one of 15 or 4097
// does not.
constexpr std::size_t kUserIdMax = 64;
constexpr std::size_t kTokenMin = 16;
constexpr std::size_t kTokenMax = 4096;

// Spelled out as ranges so that the answer does not depend on the process locale, as std::isalnum
// would.
bool is_ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads one member of the record from its JSON value; false for a value of the wrong kind or
// out of range.
bool read_version(const json& value, std::uint8_t& out) {
    if (!value.is_number_unsigned()) return false;  // negative and fractional numbers fail
    const auto n = value.get<std::uint64_t>();
    // Checked before the narrowing cast: 257 would otherwise become 1 and pass as a valid version.
    if (n > 255) return false;
    out = static_cast<std::uint8_t>(n);
    return true;
}

// The parser stores non-negative integers as unsigned and negative ones as signed. The unsigned
// case must come first, because is_number_integer is true for both kinds and would let
// 9223372036854775808 through to a signed conversion that cannot hold it.
bool read_time(const json& value, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(INT64_MAX)) return false;
        out = static_cast<std::int64_t>(n);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    return false;
}

bool read_text(const json& value, std::string& out) {
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
}

// The first three members are required and unknown ones are ignored. A missing "updated_at" reads
// as 0, but one that is present with a wrong value, null included, rejects the whole record.
std::optional<SharedRecord> from_object(const json& object) {
    SharedRecord record;
    const auto v = object.find("v");
    const auto user = object.find("user_id");
    const auto token = object.find("refresh_token");
    if (v == object.end() || user == object.end() || token == object.end()) return std::nullopt;
    if (!read_version(*v, record.v) || !read_text(*user, record.user_id) ||
        !read_text(*token, record.refresh_token))
        return std::nullopt;
    record.updated_at = 0;
    if (const auto time = object.find("updated_at"); time != object.end()) {
        if (!read_time(*time, record.updated_at)) return std::nullopt;
    }
    return record;
}

// The same record by position: version, user id, refresh token and, optionally, the time. Unlike
// the object form, an extra element is not ignored but rejects the record.
std::optional<SharedRecord> from_array(const json& array) {
    if (array.size() < 3 || array.size() > 4) return std::nullopt;
    SharedRecord record;
    if (!read_version(array[0], record.v) || !read_text(array[1], record.user_id) ||
        !read_text(array[2], record.refresh_token))
        return std::nullopt;
    record.updated_at = 0;
    if (array.size() == 4 && !read_time(array[3], record.updated_at)) return std::nullopt;
    return record;
}

// `updated_at` is not judged, so a record with time 0 or a negative time is still valid.
bool is_valid(const SharedRecord& record) {
    return record.v == 1 && is_valid_user_id(record.user_id) &&
           is_valid_refresh_token(record.refresh_token);
}

}  // namespace

VaultEntryId shared_vault_entry() { return {"ir.pelun.desktop.signin", "shared"}; }

// An empty text passes; the callers that need content check the length themselves.
bool is_token_text(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.' && c != '/' && c != '=' &&
            c != '_' && c != '~')
            return false;
    }
    return true;
}

// Works on bytes, so a letter outside ASCII fails: its UTF-8 bytes are all 0x80 or above.
bool is_valid_user_id(std::string_view text) {
    if (text.empty() || text.size() > kUserIdMax) return false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_ascii_alnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

bool is_valid_refresh_token(std::string_view text) {
    return text.size() >= kTokenMin && text.size() <= kTokenMax && is_token_text(text);
}

// Wall-clock time, because the value is stored and read by other processes. A clock set before
// 1970 gives 0 instead of a negative time.
std::int64_t now_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token) {
    // Refuses here what parse_shared_record would refuse later, so no unreadable record gets
    // built.
    if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
    return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string shared_record_json(const SharedRecord& record) {
    // ordered_json writes the members in the order they are set below; plain json would sort them
    // by name.
    nlohmann::ordered_json text;
    text["v"] = record.v;
    text["user_id"] = record.user_id;
    text["refresh_token"] = record.refresh_token;
    text["updated_at"] = record.updated_at;
    // Note: the replace handler keeps the writer from throwing; a record made by
    // new_shared_record is pure ASCII, so nothing is ever replaced.
    return text.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
    // Only blank, tab, line feed and carriage return may surround the value; the JSON reader
    // would skip a leading UTF-8 byte order mark, so it is refused here.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    // A member of the record named twice makes the text invalid. Only the top-level object's
    // keys (depth 1) count.
    // Note: other members may repeat, since they are skipped whatever they hold.
    std::set<std::string> seen;
    bool repeated = false;
    // The finished value keeps just one of two equal keys, so a repeat can be seen only while
    // parsing. The callback returns true throughout and drops nothing; it only sets the flag:
    // {"v":1,"v":1} sets it at the second key.
    const json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event,
                                                   json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& name = parsed.get_ref<const std::string&>();
            if (name == "v" || name == "user_id" || name == "refresh_token" ||
                name == "updated_at") {
                if (!seen.insert(name).second) repeated = true;
            }
        }
        return true;
    };
    const json value = json::parse(text.begin(), text.end(), watch_keys, false);
    if (value.is_discarded() || repeated) return std::nullopt;

    // Stays empty for a bare string, number or null, which the check below then rejects.
    std::optional<SharedRecord> record;
    if (value.is_object()) record = from_object(value);
    else if (value.is_array()) record = from_array(value);
    if (!record || !is_valid(*record)) return std::nullopt;
    return record;
}

// An error means the vault could not be read. A missing entry and a text that is no valid record
// both give an empty optional, so a caller cannot tell these two apart.
std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const VaultEntryId& id) {
    auto text = load_vault_text(id);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::optional<SharedRecord>{};
    return parse_shared_record(**text);
}

bool store_new_shared_record(const VaultEntryId& id, std::string_view user_id,
                             std::string_view refresh_token) {
    const auto record = new_shared_record(user_id, refresh_token);
    // The && stops before the vault is touched when the id or token is invalid. That case and a
    // failed store both give false.
    return record && store_shared_record(id, shared_record_json(*record)).has_value();
}

}  // namespace pelun::signin
