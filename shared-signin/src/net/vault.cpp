// The record's vault item in the freedesktop Secret Service, through libsecret.
//
// Every shell of the platform finds the item by exactly three attributes: "service",
// "username" and "target" (always "default"). The schema below therefore does not match on
// its own name, so libsecret neither adds an "xdg:schema" attribute when it stores the item
// nor asks for one when it searches.
#include "shared_signin/record.h"

#include <memory>

#include <glib.h>
#include <libsecret/secret.h>

namespace pelun::signin {

namespace {

constexpr char kTarget[] = "default";

const SecretSchema* vault_schema() {
    static const SecretSchema schema = {
        "io.pelun.desktop.SharedSignin",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// An opened entry: the attribute table the item is stored and found by.
struct VaultEntry {
    GHashTable* attributes;
    std::string label;

    explicit VaultEntry(const VaultEntryId& id)
        : attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)),
          label("Pelun shared sign-in for target '" + std::string(kTarget) + "', service '" +
                id.service + "', user '" + id.account + "'") {
        g_hash_table_insert(attributes, g_strdup("service"), g_strdup(id.service.c_str()));
        g_hash_table_insert(attributes, g_strdup("username"), g_strdup(id.account.c_str()));
        g_hash_table_insert(attributes, g_strdup("target"), g_strdup(kTarget));
    }
    ~VaultEntry() { g_hash_table_unref(attributes); }
    VaultEntry(const VaultEntry&) = delete;
    VaultEntry& operator=(const VaultEntry&) = delete;
};

std::expected<std::unique_ptr<VaultEntry>, std::string> open_vault_entry(const VaultEntryId& id) {
    if (id.service.empty() || id.account.empty())
        return std::unexpected(std::string("vault entry needs a service and an account"));
    return std::make_unique<VaultEntry>(id);
}

std::string take_error(GError* error, const char* fallback) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

// The unlocked items found by the entry's three attributes (with their secrets when
// `load_secrets`); the caller frees the list with g_list_free_full(items, g_object_unref).
std::expected<GList*, std::string> search_entry_items(const VaultEntry& entry, bool load_secrets) {
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (load_secrets) flags = static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_LOAD_SECRETS);
    GError* error = nullptr;
    GList* items =
        secret_service_search_sync(nullptr, vault_schema(), entry.attributes, flags, nullptr, &error);
    if (error != nullptr) return std::unexpected(take_error(error, "secret service search failed"));
    return items;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> load_vault_text(const VaultEntryId& id) {
    auto entry = open_vault_entry(id);
    if (!entry) return std::unexpected(std::move(entry.error()));

    auto found = search_entry_items(**entry, true);
    if (!found) return std::unexpected(std::move(found.error()));
    GList* items = *found;

    std::expected<std::optional<std::string>, std::string> result = std::optional<std::string>{};
    const guint count = g_list_length(items);
    if (count > 1) {
        result = std::unexpected(std::string("several vault items match the entry"));
    } else if (count == 1) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data));
        if (value == nullptr) {
            result = std::unexpected(std::string("the vault item's secret could not be read"));
        } else {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
                result = std::unexpected(std::string("the vault item's secret is not UTF-8 text"));
            else
                result = std::optional<std::string>(std::string(bytes, length));
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

std::expected<void, std::string> store_shared_record(const VaultEntryId& id,
                                                     std::string_view text) {
    auto entry = open_vault_entry(id);
    if (!entry) return std::unexpected(std::move(entry.error()));

    auto found = search_entry_items(**entry, false);
    if (!found) return std::unexpected(std::move(found.error()));
    GList* items = *found;

    SecretValue* value =
        secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
    GError* error = nullptr;
    gboolean stored = FALSE;
    if (g_list_length(items) == 1) {
        // Note: the one item found by the three attributes gets the new secret in place. An item
        // another program made may carry attributes of its own (an "xdg:schema", say), which the
        // Secret Service's replace-on-store does not see as the same item: storing would add a
        // second item, and every later load would fail on the two.
        stored = secret_item_set_secret_sync(SECRET_ITEM(items->data), value, nullptr, &error);
    } else {
        // The Secret Service replaces an item with the same attributes in the collection.
        stored = secret_service_store_sync(nullptr, vault_schema(), (*entry)->attributes,
                                           SECRET_COLLECTION_DEFAULT, (*entry)->label.c_str(),
                                           value, nullptr, &error);
    }
    secret_value_unref(value);
    g_list_free_full(items, g_object_unref);
    if (!stored) return std::unexpected(take_error(error, "secret service store failed"));
    return {};
}

std::expected<void, std::string> delete_shared_record(const VaultEntryId& id) {
    auto entry = open_vault_entry(id);
    if (!entry) return std::unexpected(std::move(entry.error()));

    GError* error = nullptr;
    // Note: every matching item goes, so that a sign-out also clears duplicates that would
    // otherwise make every later load fail.
    secret_service_clear_sync(nullptr, vault_schema(), (*entry)->attributes, nullptr, &error);
    if (error != nullptr) return std::unexpected(take_error(error, "secret service delete failed"));
    return {};
}

}  // namespace pelun::signin
