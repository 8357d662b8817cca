// Admission of page calls by the shell's resolved table: every key against origins and labels, the
// framework commands outside the defaults, unknown names, and the denied part of a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fw/access_table.h>
#include <pelun/permissions.h>
#include <whatwg/url.h>

namespace {

class Admission : public testing::Test {
protected:
    static void SetUpTestSuite() { table_ = new fw::CommandAccessTable(pelun::command_access_table()); }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }

    static std::vector<std::string> all_keys() {
        std::vector<std::string> keys;
        for (const auto& [key, rules] : table_->allowed()) keys.push_back(key);
        return keys;
    }

    static fw::Result<void> call(std::string_view key, std::string_view url, std::string_view window = "main",
                                 bool local = false) {
        return table_->admit(fw::Caller{.key = key, .local = local, .url = url, .window_label = window,
                                        .webview_label = window});
    }

    static inline fw::CommandAccessTable* table_ = nullptr;
};

const char* const kAdmittedRemote[] = {
    "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15",
    "https://web.pelun.io/any/path?any=query#any-fragment",
    "https://web.pelun.io:443/",
    "https://pelun.app/",
    "https://pelun.app/store?x#y",
    "https://accounts.pelun.io/",
    "https://a.b.pelun.io/deep",
    "https://user:secret@web.pelun.io/",  // credentials: the patterns name none, so any match
    "https://u@pelun.app/",
};

const char* const kRefusedRemote[] = {
    "http://web.pelun.io/app/email",  // plain HTTP
    "http://pelun.app/",
    "https://pelun.io/",              // the bare domain
    "https://evil.example/",
    "https://evilpelun.io/",
    "https://web.pelun.io.evil.example/",
    "https://sub.pelun.app/",         // the second host names no sub-domains
    "https://web.pelun.io:8443/",     // a port the patterns do not name
    "https://user:secret@evil.example/",
    "app://localhost/index.html",     // a local address reported as remote
    "file:///index.html",
    "about:blank",
    "",
    "not an address",
};

TEST_F(Admission, RemoteOriginsInMainAreAdmittedForEveryKey) {
    for (const char* url : kAdmittedRemote) {
        for (const std::string& key : all_keys()) {
            EXPECT_TRUE(call(key, url).has_value()) << key << " at " << url;
        }
    }
}

TEST_F(Admission, OtherOriginsAreRefusedForEveryKeyWithTheKeyNamed) {
    for (const char* url : kRefusedRemote) {
        for (const std::string& key : all_keys()) {
            const auto result = call(key, url);
            ASSERT_FALSE(result.has_value()) << key << " at " << url;
            EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
        }
    }
}

TEST_F(Admission, LocalPagesAreAdmittedInEveryMatchingWindow) {
    for (const char* window : {"main", "pelun-battle-", "pelun-battle-3", "private-", "private-x"}) {
        for (const std::string& key : all_keys()) {
            EXPECT_TRUE(call(key, "app://localhost/index.html", window, true).has_value()) << key << " in " << window;
        }
    }
}

TEST_F(Admission, WindowLabelsDecideForLocalAndRemotePagesAlike) {
    struct LabelCase {
        const char* label;
        bool admitted;
    };
    const LabelCase cases[] = {
        {"main", true},          {"pelun-battle-", true}, {"pelun-battle-x", true}, {"private-x", true},
        {"private-", true},      {"pelun-game", false},   {"Main", false},          {"MAIN", false},
        {"main ", false},        {" main", false},        {"main2", false},         {"", false},
        {"pelun-battle", false}, {"private", false},      {"Private-x", false},
    };
    for (const LabelCase& c : cases) {
        for (const std::string& key : all_keys()) {
            for (bool local : {true, false}) {
                const auto result = call(key, local ? "app://localhost/index.html" : kAdmittedRemote[0], c.label, local);
                EXPECT_EQ(result.has_value(), c.admitted) << key << " in window \"" << c.label << "\"";
                if (!c.admitted && !result) {
                    EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
                }
            }
        }
    }
}

TEST_F(Admission, AWebViewLabelAloneAdmitsNothingWhenTheRulesNameNone) {
    const auto result = table_->admit(fw::Caller{.key = "tts_speak", .local = false, .url = kAdmittedRemote[0],
                                                 .window_label = "pelun-game", .webview_label = "main"});
    EXPECT_FALSE(result.has_value());
}

TEST_F(Admission, TheLocalFlagDecidesTheOrigin) {
    // A local page is not matched against the remote patterns, and a remote page on the platform
    // host is not local.
    EXPECT_TRUE(call("tts_speak", "https://evil.example/", "main", true).has_value());
    EXPECT_FALSE(call("tts_speak", "app://localhost/index.html", "main", false).has_value());
}

TEST_F(Admission, FrameworkCommandsOutsideTheDefaultsAreRefused) {
    for (const char* key : {"plugin:window|close", "plugin:app|default_window_icon", "plugin:window|set_title",
                            "plugin:webview|create_webview_window", "plugin:shell|open", "plugin:window|"}) {
        for (bool local : {true, false}) {
            const auto result = call(key, local ? "app://localhost/index.html" : kAdmittedRemote[0], "main", local);
            ASSERT_FALSE(result.has_value()) << key;
            EXPECT_EQ(result.error(), std::string("Command ") + key + " not allowed by ACL");
        }
    }
}

TEST_F(Admission, TheThreeCommandsWithoutAHandlerPassTheTable) {
    for (const char* key : {"tolmi_devtools", "tolmi_private_window", "tolmi_set_options"}) {
        EXPECT_TRUE(call(key, kAdmittedRemote[0]).has_value()) << key;
    }
}

TEST_F(Admission, UnknownNamesAndOtherLetterCaseAreRefused) {
    for (const std::string& key : std::vector<std::string>{"pelun_nope", "TTS_SPEAK", "Tts_speak", "tts_speak ", " tts_speak", "tts-speak",
                                  "plugin:APP|name", "plugin:app|Name", "", std::string("tts_speak\0x", 11)}) {
        const auto result = call(key, kAdmittedRemote[0]);
        ASSERT_FALSE(result.has_value()) << key;
        EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
    }
}

TEST_F(Admission, AParsedAddressGivesTheSameAnswers) {
    for (const char* url : kAdmittedRemote) {
        const auto parsed = whatwg::Url::parse(url);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_TRUE(table_->admit({.key = "tts_speak", .url = "ignored", .window_label = "main",
                                   .webview_label = "", .parsed_url = &*parsed}));
    }
    const auto refused = whatwg::Url::parse("https://pelun.io/");
    EXPECT_FALSE(table_->admit({.key = "tts_speak", .url = kAdmittedRemote[0], .window_label = "main",
                                .webview_label = "", .parsed_url = &*refused}));
}

// The generic parts that the shell's own table leaves empty: denied commands, web-view labels,
// groups of groups.
TEST(GenericTable, ADeniedCommandIsRefusedEvenWhenAllowed) {
    fw::PermissionManifest app;
    app.key = "__app-acl__";
    app.permissions.emplace("allow-a", fw::CommandPermission{"allow-a", {"a"}, {}});
    app.permissions.emplace("allow-b", fw::CommandPermission{"allow-b", {"b"}, {}});
    app.permissions.emplace("deny-b", fw::CommandPermission{"deny-b", {}, {"b"}});
    app.groups.emplace("both", fw::PermissionGroup{"both", "", {"allow-a", "allow-b"}});
    fw::PermissionManifest plugin;
    plugin.key = "core:thing";
    plugin.permissions.emplace("allow-get", fw::CommandPermission{"allow-get", {"get"}, {}});
    plugin.default_group = fw::PermissionGroup{"default", "", {"allow-get"}};

    fw::Capability capability;
    capability.windows = {};
    capability.webviews = {"panel-*"};
    capability.local = true;
    capability.permissions = {"__app-acl__:both", "deny-b", "core:thing:default"};
    const std::vector<fw::PermissionManifest> manifests = {app, plugin};
    const fw::CommandAccessTable table = fw::resolve_capability(capability, manifests);

    const auto admit = [&](std::string_view key, std::string_view webview) {
        return table.admit({.key = key, .local = true, .url = "app://localhost/", .window_label = "main",
                            .webview_label = webview});
    };
    EXPECT_TRUE(admit("a", "panel-1"));
    EXPECT_TRUE(admit("plugin:thing|get", "panel-1"));
    EXPECT_FALSE(admit("a", "main"));
    const auto denied = admit("b", "panel-1");
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Command b not allowed by ACL");
    EXPECT_EQ(table.denied().size(), 1u);
}

TEST(GenericTableDeathTest, AnUnknownPermissionEndsTheProcess) {
    fw::Capability capability;
    capability.windows = {"main"};
    capability.permissions = {"allow-nothing"};
    const std::vector<fw::PermissionManifest> manifests = {fw::PermissionManifest{"__app-acl__", {}, {}, {}}};
    EXPECT_DEATH(fw::resolve_capability(capability, manifests), "access table: unknown permission");
}

}  // namespace
