// What the framework's parts share behind the public headers. Everything here that touches GTK or
// WebKit is used on the main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fw/app.h>
#include <fw/args.h>
#include <fw/invoke.h>
#include <fw/main_context.h>
#include <fw/window.h>

namespace fw {

// The name of the script message handler of the command channel.
inline constexpr char kChannelName[] = "__fw_ipc";

// The document that a web view has committed, as the channel knows it. Every commit gives a new
// generation (never reused within the process) and a new stamp (32 random hex digits) that only
// this document's page API receives and sends with each of its calls; its address comes from the
// document itself, in the same evaluation that hands it the stamp, so that address and stamp always
// belong to the same document, never to one that is still loading.
struct CommittedPage {
    std::uint64_t generation = 0;
    std::string stamp;
    // Nullopt until the document has told its address; "" when it could not.
    std::optional<std::string> address;
    std::optional<whatwg::Url> url;
};

struct Window::Shared {
    Application* app = nullptr;
    std::string label;
    std::atomic<bool> alive{true};

    // Main thread only.
    GtkWindow* window = nullptr;
    WebKitWebView* webview = nullptr;
    // Event name to the listener ids of the page the web view shows now.
    std::map<std::string, std::set<std::int64_t>, std::less<>> listeners;
    std::vector<std::function<void(bool)>> focus_listeners;
    // The window's minimum size, and the size last asked for while GTK has not applied it yet
    // (GTK resizes asynchronously), with when it was asked for (monotonic microseconds).
    std::optional<std::pair<int, int>> min_size;
    std::optional<std::pair<int, int>> requested_size;
    std::int64_t requested_at = 0;
    // The page committed in the web view, by which calls are admitted (committed_page.cpp).
    CommittedPage page;
    // Calls that arrived while the committed page's address was not yet known; they go through
    // the channel again once it is.
    std::vector<std::function<void()>> parked_calls;
};

struct Invoke::Call {
    Application* app = nullptr;
    std::string command;
    Args args;
    std::shared_ptr<Window::Shared> window;
    std::string url;
};

struct Application::Impl {
    // Where the main loop is: before run(), running, or ended (then for good).
    enum class Phase : int { before, running, ended };

    // The handle that windows, calls and tasks hold; it lives until the process ends.
    Application* app = nullptr;
    AppDescription description;
    CommandHandler handler;
    SetupHook setup;

    bool built = false;
    std::atomic<Phase> phase{Phase::before};
    int exit_code = 0;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread::id main_thread;

    WebKitWebContext* web_context = nullptr;
    WebKitWebsiteDataManager* data_manager = nullptr;

    // The channel key and the page API script with the key bound into it.
    std::string channel_key;
    std::string page_api_script;

    GThreadPool* workers = nullptr;
    GThreadPool* blocking = nullptr;

    // Main thread only: clearings of the web data under way, and the navigations waiting for them.
    int pending_clears = 0;
    std::vector<std::pair<std::shared_ptr<Window::Shared>, std::string>> deferred_loads;

    mutable std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<Window::Shared>, std::less<>> windows;

    // Called by a window when it has been destroyed.
    void forget_window(const std::string& label);
    // The windows open now, as a snapshot.
    std::vector<std::shared_ptr<Window::Shared>> window_list() const;
};

// The committed page (committed_page.cpp), main thread only: a web view's load-committed and
// notify::uri handlers.
void page_committed(const std::shared_ptr<Window::Shared>& window);
void page_address_changed(Window::Shared& window);

// 32 hex digits from the kernel's random source (application.cpp).
std::string random_hex_key();

// The command channel (channel.cpp): connects a new web view's content manager.
void connect_channel(Application::Impl& impl, WebKitUserContentManager* manager,
                     const std::shared_ptr<Window::Shared>& window);

// Events (events.cpp), main thread only.
// `payload` is the payload as JSON text.
void deliver_event(Window::Shared& window, const std::string& event, const std::string& payload);

// The core command sets (core_commands.cpp and one core_<set>_commands.cpp per set). Returns
// false when no set offers the key.
bool dispatch_core(Invoke& invoke, Window::Shared& caller);

// A JavaScript value's text in UTF-8, NUL characters included (args.cpp).
std::string jsc_text(JSCValue* value);

// Dumps JSON without ever throwing: invalid UTF-8 in strings becomes U+FFFD.
std::string dump_json(const Json& value);
std::string dump_json(const nlohmann::ordered_json& value);

}  // namespace fw
