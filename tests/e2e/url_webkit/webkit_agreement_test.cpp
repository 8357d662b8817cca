// Every input of corpus.txt must give the same href, host and origin (or failure) from our
// parser as from `new URL()` in a WebKit web view: a host check made with our parser must hold
// for the address that WebKit then loads.
#include <algorithm>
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
    std::optional<std::string> expected_href;  // known_differences.txt only
};

// The corpus in this folder, or the file that PELUN_URL_WEBKIT_CORPUS names (same format; a
// developer's way to compare a large generated set).
const char* corpus_path() {
    const char* env = g_getenv("PELUN_URL_WEBKIT_CORPUS");
    return env && *env ? env : URL_WEBKIT_CORPUS;
}

std::vector<CorpusCase> load_corpus(const char* path) {
    std::ifstream file(path);
    std::vector<CorpusCase> cases;
    std::string text;
    for (int line = 1; std::getline(file, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        json item = json::parse(text);
        CorpusCase c{item.at(0).get<std::string>(), std::nullopt, line, std::nullopt};
        if (item.size() > 1 && !item.at(1).is_null()) c.base = item.at(1).get<std::string>();
        if (item.size() > 2 && !item.at(2).is_null()) c.expected_href = item.at(2).get<std::string>();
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

// The page's answers for `cases`, in batches of one script run each; nullopt (with a test
// failure) when the page does not answer.
std::optional<json> probe(WebView& view, const std::vector<CorpusCase>& cases) {
    const std::string script_text = read_file(URL_WEBKIT_PROBE);
    if (script_text.empty()) {
        ADD_FAILURE() << "cannot read " << URL_WEBKIT_PROBE;
        return std::nullopt;
    }
    constexpr std::size_t kBatch = 5000;
    json all = json::array();
    for (std::size_t first = 0; first < cases.size(); first += kBatch) {
        std::size_t end = std::min(cases.size(), first + kBatch);
        json list = json::array();
        for (std::size_t i = first; i < end; ++i)
            list.push_back(cases[i].base ? json{cases[i].input, *cases[i].base} : json{cases[i].input});
        std::string script = script_text + "\nprobeUrls(" + list.dump(-1, ' ', true) + ");";
        std::string error;
        std::optional<std::string> answer = view.evaluate(script, error);
        if (!answer) {
            ADD_FAILURE() << "the page did not answer: " << error;
            return std::nullopt;
        }
        json theirs = json::parse(*answer);
        if (theirs.size() != end - first) {
            ADD_FAILURE() << "the page answered " << theirs.size() << " of " << end - first << " cases";
            return std::nullopt;
        }
        for (auto& item : theirs) all.push_back(std::move(item));
    }
    return all;
}

std::string describe(const CorpusCase& c, const char* path) {
    return std::string(path) + " line " + std::to_string(c.line) + ": " + json(c.input).dump() +
           (c.base ? " against " + json(*c.base).dump() : std::string());
}

bool have_display() {
    const char* display = g_getenv("DISPLAY");
    return display && *display && gtk_init_check(nullptr, nullptr);
}

TEST(UrlWebKitAgreement, HrefHostAndOriginMatchForEveryCorpusInput) {
    if (!have_display()) GTEST_SKIP() << "no usable DISPLAY: run inside scripts/test-env";
    std::vector<CorpusCase> cases = load_corpus(corpus_path());
    ASSERT_GE(cases.size(), 200u) << corpus_path() << " is too small";
    WebView view;
    std::optional<json> theirs = probe(view, cases);
    ASSERT_TRUE(theirs);

    std::size_t agree = 0, reported = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        json mine = ours(cases[i]);
        if (mine == (*theirs)[i]) {
            ++agree;
            continue;
        }
        // Every difference fails the test; the first hundred are spelled out.
        if (++reported > 100) continue;
        ADD_FAILURE() << describe(cases[i], corpus_path()) << "\n  ours:   " << mine.dump()
                      << "\n  WebKit: " << (*theirs)[i].dump();
    }
    EXPECT_EQ(agree, cases.size());
    std::printf("URL agreement with WebKit %u.%u.%u: %zu of %zu corpus inputs\n", webkit_get_major_version(),
                webkit_get_minor_version(), webkit_get_micro_version(), agree, cases.size());
}

// Where WebKit departs from the standard, our result is the standard's; whether WebKit still
// departs is reported, so that a WebKit that comes to agree moves the input into corpus.txt.
TEST(UrlWebKitAgreement, KnownDifferencesFollowTheStandard) {
    if (!have_display()) GTEST_SKIP() << "no usable DISPLAY: run inside scripts/test-env";
    std::vector<CorpusCase> cases = load_corpus(URL_WEBKIT_KNOWN_DIFFERENCES);
    ASSERT_FALSE(cases.empty());
    WebView view;
    std::optional<json> theirs = probe(view, cases);
    ASSERT_TRUE(theirs);
    std::size_t still_differ = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        json mine = ours(cases[i]);
        json want = cases[i].expected_href ? json(*cases[i].expected_href) : json(nullptr);
        json mine_href = mine.is_null() ? json(nullptr) : mine.at("href");
        EXPECT_EQ(mine_href, want) << describe(cases[i], URL_WEBKIT_KNOWN_DIFFERENCES);
        if (mine != (*theirs)[i]) ++still_differ;
        else std::printf("WebKit now agrees on %s\n", describe(cases[i], URL_WEBKIT_KNOWN_DIFFERENCES).c_str());
    }
    std::printf("known differences: WebKit still departs on %zu of %zu\n", still_differ, cases.size());
}

}  // namespace
