// Every input of corpus.txt must give the same href, host and origin (or failure) from our
// parser as from `new URL()` in a WebKit web view: a host check made with our parser must hold
// for the address that WebKit then loads.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "whatwg/url.h"

namespace {

using nlohmann::json;

struct CorpusCase {
    std::string input;
    std::optional<std::string> base;
    int line;
};

std::vector<CorpusCase> load_corpus() {
    std::ifstream file(URL_WEBKIT_CORPUS);
    std::vector<CorpusCase> cases;
    std::string text;
    for (int line = 1; std::getline(file, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        json item = json::parse(text);
        CorpusCase c{item.at(0).get<std::string>(), std::nullopt, line};
        if (item.size() > 1) c.base = item.at(1).get<std::string>();
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string read_file(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Our answer in the shape the page gives: {href, host, origin} or null.
json ours(const CorpusCase& c) {
    std::optional<whatwg::Url> url = c.base ? whatwg::Url::parse(c.input, std::string_view(*c.base))
                                            : whatwg::Url::parse(c.input);
    if (!url) return nullptr;
    return json{{"href", url->href()}, {"host", url->host()}, {"origin", url->origin()}};
}

// A web view with an empty page, and the text that a script gave back.
class WebView {
public:
    WebView() {
        window_ = gtk_offscreen_window_new();
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<WebView*>(self)->loaded_ = true;
                         }), this);
        webkit_web_view_load_html(view_, "<!doctype html><title>URL probe</title>", "about:blank");
        run_until([this] { return loaded_; });
    }
    ~WebView() { gtk_widget_destroy(window_); }

    // Evaluates `script` and returns its value as a string, or nullopt with `error` set.
    std::optional<std::string> evaluate(const std::string& script, std::string& error) {
        done_ = false;
        result_.reset();
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, &WebView::on_evaluated, this);
        run_until([this] { return done_; });
        error = error_;
        return result_;
    }

private:
    static void on_evaluated(GObject* source, GAsyncResult* res, gpointer data) {
        auto* self = static_cast<WebView*>(data);
        GError* err = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &err);
        if (value) {
            char* text = jsc_value_to_string(value);
            self->result_ = text;
            g_free(text);
            g_object_unref(value);
        } else {
            self->error_ = err ? err->message : "no result";
            if (err) g_error_free(err);
        }
        self->done_ = true;
    }

    template <typename Done>
    static void run_until(Done done) {
        // Bounded, so that a web process that never answers fails the test instead of hanging it.
        gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    }

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
    bool done_ = false;
    std::optional<std::string> result_;
    std::string error_;
};

TEST(UrlWebKitAgreement, HrefHostAndOriginMatchForEveryCorpusInput) {
    if (!g_getenv("DISPLAY") || !*g_getenv("DISPLAY"))
        GTEST_SKIP() << "no DISPLAY: run inside scripts/test-env";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "cannot open the display";

    std::vector<CorpusCase> cases = load_corpus();
    ASSERT_GE(cases.size(), 200u) << "corpus.txt too small";
    json list = json::array();
    for (const CorpusCase& c : cases) list.push_back(c.base ? json{c.input, *c.base} : json{c.input});

    WebView view;
    std::string script = read_file(URL_WEBKIT_PROBE);
    ASSERT_FALSE(script.empty()) << "cannot read " << URL_WEBKIT_PROBE;
    script += "\nprobeUrls(" + list.dump(-1, ' ', true) + ");";
    std::string error;
    std::optional<std::string> answer = view.evaluate(script, error);
    ASSERT_TRUE(answer) << "the page did not answer: " << error;
    json theirs = json::parse(*answer);
    ASSERT_EQ(theirs.size(), cases.size());

    std::size_t agree = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        json mine = ours(cases[i]);
        if (mine == theirs[i]) {
            ++agree;
            continue;
        }
        ADD_FAILURE() << "corpus.txt line " << cases[i].line << ": " << json(cases[i].input).dump()
                      << (cases[i].base ? " against " + json(*cases[i].base).dump() : std::string())
                      << "\n  ours:   " << mine.dump() << "\n  WebKit: " << theirs[i].dump();
    }
    std::printf("URL agreement with WebKit %u.%u.%u: %zu of %zu corpus inputs\n", webkit_get_major_version(),
                webkit_get_minor_version(), webkit_get_micro_version(), agree, cases.size());
}

}  // namespace
