// The application object: built from a description, a command handler and a set-up hook; owns the
// main loop, the windows, application state, events and the task pools.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <glib.h>

#include <fw/access_table.h>
#include <fw/json.h>

namespace fw {

class Application;
class Invoke;
class Window;

// The framework's own version, answered by the app command set unless the description says
// otherwise.
inline constexpr char kFrameworkVersion[] = "1.0.0";

// One page served by the local page scheme. The bytes are referred to in place (constant data that
// outlives the application) and are served as they are, uncompressed.
struct EmbeddedPage {
    std::string_view bytes;
    std::string mime_type = "text/html";
};

// A raw picture, 4 bytes a pixel (red, green, blue, alpha), rows from top to bottom, referred to in
// place. An empty span means no icon.
struct WindowIcon {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// A semantic version: MAJOR.MINOR.PATCH with optional "-pre" and "+build" parts.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    static Result<SemVer> parse(std::string_view text);
    std::string to_string() const;
};

struct PackageIdentity {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string internal_name;
};

// Everything the application tells the framework before the first window exists. Read-only once
// handed to the Application.
struct AppDescription {
    std::string product_name;
    std::string version;
    std::string identifier;  // also names the folders of the persistent web data
    std::string framework_version = kFrameworkVersion;
    // Page path with its leading slash ("/index.html") to page; served as app://localhost/<path>.
    std::map<std::string, EmbeddedPage, std::less<>> pages;
    WindowIcon default_window_icon;
    PackageIdentity package;
    std::vector<PermissionManifest> manifests;
    CommandAccessTable access_table;
};

// Called once on the main thread when the loop starts; an error ends the program.
using SetupHook = std::function<Result<void>(Application&)>;
// Called on the main thread for every admitted call that is not a core command. Returns false when
// it does not handle the name (and then must not reply); the framework answers "Command {} not
// found".
using CommandHandler = std::function<bool(Invoke&)>;

// Values registered by their type. The first value of a type stays; a later one is dropped. Values
// are never removed, so a pointer handed out stays valid while the registry lives. Safe from any
// thread; the values themselves guard their own data.
class StateRegistry {
public:
    // Returns false (and drops `value`) when a value of type T is already registered.
    template <class T>
    bool manage(T value) {
        auto holder = std::make_shared<T>(std::move(value));
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(holder)).second;
    }

    // The registered value of type T, or nullptr.
    template <class T>
    T* get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

class Application {
public:
    Application(AppDescription description, CommandHandler handler, SetupHook setup);
    // Note: frees nothing. The application's state, its windows and every handle the framework
    // has given out (to calls, windows and pool tasks) stay valid until the process ends, since
    // pool threads may still use them after this handle has gone.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Starts GTK (no application id: every process is an instance of its own), sets the default
    // window icon, the persistent web data and the local page scheme. Call once, on the thread that
    // becomes the main thread. An error when there is no display.
    Result<void> build();

    // Runs the set-up hook, then the main loop, until the last window closes (status 0) or exit()
    // is called (its status). A failing set-up hook prints "Failed to setup app: error encountered
    // during setup hook: <text>" on standard error and returns 1. Once the loop has ended, the main
    // context is closed (fw/main_context.h): window operations and call_on from other threads then
    // fail at once instead of waiting for a loop that will not run again.
    int run();

    // Ends the main loop with `code`; from any thread. Before the loop has started the process
    // ends at once with that code (standard output and error flushed, no destructors run); while
    // the loop is stopping or after it has ended the call changes nothing.
    void exit(int code);

    template <class T>
    bool manage(T value) { return states_->manage(std::move(value)); }
    template <class T>
    T* state() const { return states_->get<T>(); }

    // The window of that label, if it is open. From any thread.
    std::optional<Window> window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Sends the event to every listener of every page of every window. From any thread.
    void emit(const std::string& event, const Json& payload);
    // As emit, for a payload whose object keys keep the order in which they were added.
    void emit(const std::string& event, const nlohmann::ordered_json& payload);
    // Sends the event to the listeners of the pages of one window.
    void emit_to(std::string_view window_label, const std::string& event, const Json& payload);

    // Work off the main thread: `spawn` on the worker pool (short tasks), `spawn_blocking` on the
    // blocking pool (network, Secret Service, child processes, files).
    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> task);
    // Runs `fn` on the main thread: inline when called there, else queued.
    void run_on_main(std::function<void()> fn);

    const AppDescription& description() const;
    // The main loop's context (the default one).
    GMainContext* main_context() const;
    // True on the thread that built the application.
    bool on_main_thread() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    // A second handle on the same state: the one that the framework's windows and calls hold.
    Application(Impl* impl, StateRegistry* states) : states_(states), impl_(impl) {}

    // Both live until the process ends (see the destructor).
    StateRegistry* states_;
    Impl* impl_;
};

}  // namespace fw
