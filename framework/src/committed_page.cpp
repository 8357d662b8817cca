// The page committed in a web view, by which the channel admits calls: at each commit a new
// generation and stamp, handed to the new document in the same evaluation that asks it for its
// address; the address's same-document changes; and the calls that wait until the address is known.
#include <atomic>
#include <utility>

#include "internal.h"

namespace fw {
namespace {

// Generations count commits over every web view of the process, so none is ever given twice.
std::atomic<std::uint64_t> last_generation{0};

struct AddressQuery {
    std::shared_ptr<Window::Shared> window;
    std::uint64_t generation;
};

void release_parked_calls(Window::Shared& window) {
    for (auto& call : std::exchange(window.parked_calls, {})) {
        call();
    }
}

void on_address(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<AddressQuery> query(static_cast<AddressQuery*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::string address;
    if (value != nullptr) {
        if (jsc_value_is_string(value)) {
            address = jsc_text(value);
        }
        g_object_unref(value);
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    Window::Shared& window = *query->window;
    // The answer for a page that has been replaced since is of no use: the next one is on its way.
    if (!window.alive || window.page.generation != query->generation) {
        return;
    }
    // Note: a document that cannot tell its address (the evaluation failed) gets "", which no
    // rule admits, rather than the web view's address, which may already be a pending one.
    window.page.url = whatwg::Url::parse(address);
    window.page.address = std::move(address);
    release_parked_calls(window);
}

// True when two addresses have the same scheme, host and port: a document cannot leave its origin
// without a new document (history.pushState and fragment navigations stay within it).
// Note: user name and password are not compared. WebKit keeps them in the web view's address but
// not in the document's own, and the access table's patterns match any of them.
bool same_document_reach(const whatwg::Url& a, const whatwg::Url& b) {
    return a.scheme_view() == b.scheme_view() && a.hostname_view() == b.hostname_view() &&
           a.port_number() == b.port_number();
}

}  // namespace

void page_committed(const std::shared_ptr<Window::Shared>& window) {
    Window::Shared& w = *window;
    // A new page starts with no listeners: those of the page before it went with it.
    w.listeners.clear();
    w.page = CommittedPage{.generation = ++last_generation, .stamp = random_hex_key(),
                           .address = std::nullopt, .url = std::nullopt};
    // Note: webkit_web_view_get_uri is not the committed page's address: it turns to a new address
    // as soon as a load is asked for, while the old page still runs. So the document that holds
    // the main frame when this evaluation runs tells its own address (window.location cannot be
    // replaced by page scripts) as it takes the stamp: the stamp and the address always describe
    // the same document.
    const std::string generation = std::to_string(w.page.generation);
    const std::string script = "(function(){var i=window.__SHELL_INTERNALS__;if(i)i.adopt(\"" + w.page.stamp +
                               "\"," + generation + ");return window.location.href;})()";
    webkit_web_view_evaluate_javascript(w.webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, on_address, new AddressQuery{window, w.page.generation});
}

void page_address_changed(Window::Shared& window) {
    CommittedPage& page = window.page;
    if (!page.url || window.webview == nullptr) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(window.webview);
    std::optional<whatwg::Url> url = whatwg::Url::parse(uri ? uri : "");
    // A change of origin is a new document on its way, which records its own address when it
    // commits.
    if (!url || !same_document_reach(*url, *page.url)) {
        return;
    }
    page.address = uri;
    page.url = std::move(url);
}

}  // namespace fw
