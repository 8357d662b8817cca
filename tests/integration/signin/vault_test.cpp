// The record's vault item in a real gnome-keyring on the environment's private session bus.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "../../unit/signin/record_cases.h"
#include "shared_signin/record.h"

namespace {

using namespace pelun::signin;

// Both conditions must hold: without a session bus address there is no private keyring for these
// tests to talk to.
bool in_test_env() {
    const char* flag = std::getenv("PELUN_TEST_ENV");
    return flag != nullptr && std::string(flag) == "1" &&
           std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

// Runs a command line and gives its standard output.
std::string run(const std::string& command) {
    std::string out;
    // The command goes through the shell, so quoting inside it matters, and standard error is
    // caught only if the command itself adds 2>&1. A pipe that cannot be opened gives an empty
    // string.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    // The command has ended by now, since pclose waits for it. Its exit status is dropped, so
    // callers judge by the output or by a later load.
    return out;
}

// The same three pairs as in item_attributes(), written as secret-tool arguments; the two must
// stay in step, or the tests would look at different items.
const char kAttributes[] = "service ir.pelun.desktop.signin username shared target default";

// The item's three attributes as a table for libsecret calls made without a schema, as another
// shell makes them. The caller unrefs it.
GHashTable* item_attributes() {
    // The table has no destroy functions: keys and values are string literals, so the caller's
    // unref frees only the table.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, (gpointer) "service", (gpointer) "ir.pelun.desktop.signin");
    g_hash_table_insert(attributes, (gpointer) "username", (gpointer) "shared");
    g_hash_table_insert(attributes, (gpointer) "target", (gpointer) "default");
    return attributes;
}

// Every test shares the one real item, so it is deleted before and after each of them. The
// deletion in SetUp() usually finds nothing and depends on that counting as success.
class Vault : public testing::Test {
protected:
    void SetUp() override {
        if (!in_test_env()) GTEST_SKIP() << "needs scripts/test-env (private bus with gnome-keyring)";
        ASSERT_TRUE(delete_shared_record(id_));
    }
    void TearDown() override {
        // GoogleTest calls TearDown() even when SetUp() skipped. Without this check, a run outside
        // the environment would delete the record in the user's own keyring.
        if (in_test_env()) (void)delete_shared_record(id_);
    }
    const VaultEntryId id_ = shared_vault_entry();
};

TEST_F(Vault, StoreLoadReplaceDelete) {
    auto loaded = load_shared_record(id_);
    ASSERT_TRUE(loaded) << loaded.error();
    // The result has two layers: the outer one says whether the vault could be read, the inner one
    // whether it held a record. An absent item is a successful read with an empty inner value.
    EXPECT_FALSE(*loaded) << "no item gives none";

    const auto first = new_shared_record("user-1", "refresh-token-0001");
    ASSERT_TRUE(first);
    ASSERT_TRUE(store_shared_record(id_, shared_record_json(*first)));
    loaded = load_shared_record(id_);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->user_id, "user-1");
    EXPECT_EQ((*loaded)->refresh_token, "refresh-token-0001");
    EXPECT_EQ((*loaded)->updated_at, first->updated_at);

    const auto second = new_shared_record("user-2", "refresh-token-0002");
    ASSERT_TRUE(store_shared_record(id_, shared_record_json(*second)));
    // Had the second store added an item, this load would fail, as it does for several matching
    // items.
    loaded = load_shared_record(id_);
    ASSERT_TRUE(loaded && *loaded) << "a write replaces the item instead of adding one";
    EXPECT_EQ((*loaded)->user_id, "user-2");

    ASSERT_TRUE(delete_shared_record(id_));
    loaded = load_shared_record(id_);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(*loaded);
    EXPECT_TRUE(delete_shared_record(id_)) << "deleting nothing succeeds";
}

// Stores each text as it is, so texts that are no valid record reach the loader too. Those must
// load as none, not as a failure. No deletion is needed between rows, because each store replaces
// the item of the row before.
TEST_F(Vault, EveryRecordTextLoadsAsTheRulesSayAndStaysAsItWas) {
    for (const auto& c : signin_test::record_cases()) {
        if (c.text.empty()) continue;  // the keyring keeps no empty secret apart from none
        ASSERT_TRUE(store_shared_record(id_, c.text)) << c.name;
        const auto loaded = load_shared_record(id_);
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
        ASSERT_EQ(loaded->has_value(), c.loads.has_value()) << c.name;
        if (c.loads) {
            EXPECT_EQ((*loaded)->user_id, c.loads->user_id) << c.name;
            EXPECT_EQ((*loaded)->refresh_token, c.loads->refresh_token) << c.name;
            EXPECT_EQ((*loaded)->updated_at, c.loads->updated_at) << c.name;
        }
        // Reads the raw text again after the load, to show that a text the loader turned down was
        // neither removed nor rewritten.
        const auto text = load_vault_text(id_);
        ASSERT_TRUE(text && *text) << c.name;
        EXPECT_EQ(**text, c.text) << c.name << ": loading must not change the item";
    }
}

TEST_F(Vault, OtherClientsSeeExactlyTheThreeAttributes) {
    const auto record = new_shared_record("user-1", "refresh-token-0001");
    const std::string text = shared_record_json(*record);
    ASSERT_TRUE(store_shared_record(id_, text));

    const std::string found = run(std::string("secret-tool search --all ") + kAttributes + " 2>&1");
    EXPECT_NE(found.find("attribute.service = ir.pelun.desktop.signin\n"), std::string::npos) << found;
    EXPECT_NE(found.find("attribute.username = shared\n"), std::string::npos) << found;
    EXPECT_NE(found.find("attribute.target = default"), std::string::npos) << found;
    std::size_t attribute_lines = 0;
    // Each search starts one character after the last hit, so every occurrence is counted once.
    for (std::size_t at = found.find("attribute."); at != std::string::npos;
         at = found.find("attribute.", at + 1))
        ++attribute_lines;
    EXPECT_EQ(attribute_lines, 3u) << "no other attribute (no xdg:schema): " << found;
    // The comparison is exact, so even a newline added to the stored text would fail it.
    EXPECT_EQ(run(std::string("secret-tool lookup ") + kAttributes), text);
}

TEST_F(Vault, SecretIsPlainTextForOtherClients) {
    ASSERT_TRUE(store_shared_record(id_, "{\"v\":1}"));
    // A search by the three attributes alone.
    GHashTable* attributes = item_attributes();
    GError* error = nullptr;
    // SECRET_SEARCH_ALL matters for the count below, as a search without it returns at most one
    // item. SECRET_SEARCH_LOAD_SECRETS is what makes the secret available from the item without
    // another call.
    GList* items = secret_service_search_sync(
        nullptr, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    g_hash_table_unref(attributes);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_EQ(g_list_length(items), 1u);
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(secret_value_get_content_type(value), "text/plain");
    EXPECT_STREQ(secret_value_get_text(value), "{\"v\":1}");
    // secret_item_get_secret hands over a reference of its own, released here apart from the
    // items.
    secret_value_unref(value);
    g_list_free_full(items, g_object_unref);
}

TEST_F(Vault, ItemWrittenByAnotherClientIsLoaded) {
    // Holds no single quote, so it can stand between single quotes in the shell command; printf
    // '%s' passes it on without adding a newline.
    const std::string text = "{\"v\":1,\"user_id\":\"peer\",\"refresh_token\":\"peer-token-000001\",\"updated_at\":7}";
    run("printf '%s' '" + text + "' | secret-tool store --label=peer " + kAttributes);
    const auto loaded = load_shared_record(id_);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->user_id, "peer");
    EXPECT_EQ((*loaded)->updated_at, 7);
}

TEST_F(Vault, ItemWrittenByAnotherClientIsReplacedInPlace) {
    // secret-tool adds an "xdg:schema" attribute of its own to the three.
    run("printf '%s' 'peer text' | secret-tool store --label=peer " + std::string(kAttributes));
    const auto record = new_shared_record("user-2", "refresh-token-0002");
    ASSERT_TRUE(store_shared_record(id_, shared_record_json(*record)));
    const std::string found = run("secret-tool search --all " + std::string(kAttributes) + " 2>&1");
    // The old text is gone but the peer's label remains, so the store wrote into the existing item
    // instead of deleting it and creating another. The extra attribute does not keep the item from
    // matching.
    EXPECT_EQ(found.find("peer text"), std::string::npos) << found;
    EXPECT_NE(found.find("label = peer"), std::string::npos) << "the peer's item itself stays";
    const auto loaded = load_shared_record(id_);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->user_id, "user-2");
}

// The load has to fail instead of picking one of the two or reporting none. One delete then clears
// both collections, after which the load gives none again.
TEST_F(Vault, SeveralMatchingItemsAreAFailureAndDeleteClearsThemAll) {
    const auto record = new_shared_record("user-1", "refresh-token-0001");
    ASSERT_TRUE(store_shared_record(id_, shared_record_json(*record)));
    // A second item with the same attributes in another collection.
    run("printf x | secret-tool store --label=dup --collection=session " + std::string(kAttributes));
    const auto loaded = load_shared_record(id_);
    EXPECT_FALSE(loaded) << "two matching items must not be taken for a record";
    ASSERT_TRUE(delete_shared_record(id_));
    const auto after = load_shared_record(id_);
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
}

TEST_F(Vault, SecretThatIsNotUtf8IsAFailure) {
    GHashTable* attributes = item_attributes();
    // The bytes 0xff and 0xfe never occur in UTF-8. The item is written with libsecret directly,
    // and the load must report a failure, unlike readable text that is no valid record, which
    // gives none.
    SecretValue* value = secret_value_new("\xff\xfe", 2, "application/octet-stream");
    GError* error = nullptr;
    ASSERT_TRUE(secret_service_store_sync(nullptr, nullptr, attributes, SECRET_COLLECTION_DEFAULT,
                                          "binary", value, nullptr, &error));
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    const auto loaded = load_shared_record(id_);
    EXPECT_FALSE(loaded);
}

}  // namespace
