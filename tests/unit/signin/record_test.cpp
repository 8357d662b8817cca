/*
 * Checks the shared sign-in record from both sides: text parsed into a record, and a record
 * written as compact JSON. The table cases pin what the reader accepts, and the writing tests hold
 * new_shared_record to the same limits, so that a record it makes can be read back. The last tests
 * pin the token alphabet and the identifiers of the vault entry.
 */
#include <gtest/gtest.h>

#include "record_cases.h"
#include "shared_signin/record.h"

namespace {

using namespace pelun::signin;

class RecordText : public testing::TestWithParam<signin_test::RecordCase> {};

TEST_P(RecordText, LoadsOnlyValidRecords) {
    const auto& c = GetParam();
    const auto record = parse_shared_record(c.text);
    ASSERT_EQ(record.has_value(), c.loads.has_value());
    // A refused case carries no expected fields. The assertion above has shown that both sides
    // agree, so c.loads holds a value from here on.
    if (!record) return;
    EXPECT_EQ(record->v, 1);
    EXPECT_EQ(record->user_id, c.loads->user_id);
    EXPECT_EQ(record->refresh_token, c.loads->refresh_token);
    EXPECT_EQ(record->updated_at, c.loads->updated_at);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordText, testing::ValuesIn(signin_test::record_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(RecordWriting, CompactTextInFieldOrder) {
    const SharedRecord record{1, "user-7", "tok+/=._~-0123456789", 1700000000123};
    EXPECT_EQ(shared_record_json(record),
              "{\"v\":1,\"user_id\":\"user-7\",\"refresh_token\":\"tok+/=._~-0123456789\","
              "\"updated_at\":1700000000123}");
}

TEST(RecordWriting, NewRecordRoundTripsThroughTheReader) {
    const auto before = now_ms();
    const auto record = new_shared_record("u_1", "abcdefghijklmnop");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->v, 1);
    EXPECT_GE(record->updated_at, before);
    const auto back = parse_shared_record(shared_record_json(*record));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user_id, "u_1");
    EXPECT_EQ(back->updated_at, record->updated_at);
}

TEST(RecordWriting, NewRecordRefusesWhatTheReaderWouldRefuse) {
    const std::string ok_token = "abcdefghijklmnop";
    struct Bad {
        const char* name;
        std::string user;
        std::string token;
    };
    // Each row breaks one limit and keeps the other argument valid. The lengths sit one past the
    // edge: 65 is refused and 64 accepted for the user, 4097 refused and 4096 accepted for the
    // token.
    const Bad cases[] = {
        {"user_empty", "", ok_token},
        {"user_65", std::string(65, 'u'), ok_token},
        {"user_blank", "u 1", ok_token},
        {"user_full_stop", "u.1", ok_token},
        {"token_15", "u1", std::string(15, 't')},
        {"token_4097", "u1", std::string(4097, 't')},
        {"token_percent", "u1", ok_token + "%"},
        {"token_non_ascii", "u1", ok_token + "\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_FALSE(new_shared_record(c.user, c.token)) << c.name;
    EXPECT_TRUE(new_shared_record(std::string(64, 'u'), std::string(4096, 't')));
}

TEST(RecordRules, TokenTextAlphabet) {
    // The alphabet check has no minimum length. Token length is a separate rule of
    // new_shared_record, which refuses 15 valid letters.
    EXPECT_TRUE(is_token_text(""));
    EXPECT_TRUE(is_token_text("AZaz09+-./=_~"));
    for (const char* bad : {"a b", "a%", "a\"", "a\\", "a,", "a\n", "\x7f", "\xc3\xa9"})
        EXPECT_FALSE(is_token_text(bad)) << bad;
}

TEST(RecordRules, VaultEntryIdentifiers) {
    const auto id = shared_vault_entry();
    EXPECT_EQ(id.service, "ir.pelun.desktop.signin");
    EXPECT_EQ(id.service.size(), 23u);
    EXPECT_EQ(id.account, "shared");
}

}  // namespace
