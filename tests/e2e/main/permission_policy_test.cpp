// The permission policy of window "main" with real WebKit permission requests. The shell's own
// window cannot be given capture devices under Xvfb, so this drives a plain web view that has
// WebKit's mock capture devices, with the shell's media settings and permission handler on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "main/permission_policy.h"

namespace pelun {
namespace {

struct PageRun {
    std::optional<std::string> findings;
    GMainLoop* loop = nullptr;
};

gboolean on_findings(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) {
    auto* run = static_cast<PageRun*>(data);
    char* text = jsc_value_to_string(value);
    run->findings = text;
    g_free(text);
    webkit_script_message_reply_return_value(reply, jsc_value_new_null(jsc_value_get_context(value)));
    g_main_loop_quit(run->loop);
    return TRUE;
}

gboolean on_timeout(gpointer data) {
    g_main_loop_quit(static_cast<PageRun*>(data)->loop);
    return G_SOURCE_REMOVE;
}

class PermissionPolicyTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PELUN_TEST_ENV") == nullptr || std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs the hermetic environment with its display: run it through scripts/test-env";
        }
        gtk_init(nullptr, nullptr);
        content_ = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content_, "e2e", nullptr);
        g_signal_connect(content_, "script-message-with-reply-received::e2e", G_CALLBACK(on_findings),
                         &run_);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_));
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view_), TRUE);
        enable_web_media(view_);
    }

    void TearDown() override {
        if (window_ != nullptr) gtk_widget_destroy(window_);
        if (content_ != nullptr) g_object_unref(content_);
    }

    nlohmann::json ask_on(const char* host) {
        run_ = PageRun{};
        run_.loop = g_main_loop_new(nullptr, FALSE);
        guint timer = g_timeout_add_seconds(20, on_timeout, &run_);
        std::string uri = std::string("https://") + host + "/main/ask.html";
        webkit_web_view_load_uri(view_, uri.c_str());
        g_main_loop_run(run_.loop);
        if (run_.findings) g_source_remove(timer);
        g_main_loop_unref(run_.loop);
        if (!run_.findings) return nullptr;
        return nlohmann::json::parse(*run_.findings);
    }

    GtkWidget* window_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    PageRun run_;
};

TEST_F(PermissionPolicyTest, MediaOnlyOnTheAllowedHostAndNothingElseAnywhere) {
    install_permission_handler(view_, std::string("web.pelun.io"));
    struct Case {
        const char* host;
        const char* media;
    };
    for (const Case& c : {Case{"web.pelun.io", "allowed"}, Case{"foreign.test", "denied"},
                          Case{"sub.pelun.io", "denied"}, Case{"web.pelun.io", "allowed"}}) {
        nlohmann::json findings = ask_on(c.host);
        ASSERT_TRUE(findings.is_object()) << c.host << ": the page did not report";
        EXPECT_EQ(findings["microphone"], c.media) << c.host;
        EXPECT_EQ(findings["camera"], c.media) << c.host;
        EXPECT_EQ(findings["notification"], "denied") << c.host;
    }
}

TEST_F(PermissionPolicyTest, WithoutAnAllowedHostEverythingIsRefused) {
    install_permission_handler(view_, std::nullopt);
    nlohmann::json findings = ask_on("web.pelun.io");
    ASSERT_TRUE(findings.is_object()) << "the page did not report";
    EXPECT_EQ(findings["microphone"], "denied");
    EXPECT_EQ(findings["camera"], "denied");
    EXPECT_EQ(findings["notification"], "denied");
}

}  // namespace
}  // namespace pelun
