#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gio/gio.h>

extern "C" {
#include "fw_resources.h"
}
#include "internal.h"

namespace fw {
namespace {

using Task = std::function<void()>;

void run_pool_task(gpointer data, gpointer) {
    std::unique_ptr<Task> task(static_cast<Task*>(data));
    (*task)();
}

GThreadPool* new_pool(int max_threads) {
    GError* error = nullptr;
    GThreadPool* pool = g_thread_pool_new(run_pool_task, nullptr, max_threads, FALSE, &error);
    if (pool == nullptr) {
        std::fprintf(stderr, "fw: cannot create a thread pool: %s\n", error ? error->message : "?");
        std::abort();
    }
    return pool;
}

void push_task(GThreadPool* pool, Task task) {
    GError* error = nullptr;
    if (!g_thread_pool_push(pool, new Task(std::move(task)), &error)) {
        std::fprintf(stderr, "fw: cannot start a task: %s\n", error ? error->message : "?");
        std::abort();
    }
}

}  // namespace

std::string random_hex_key() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            std::perror("fw: getrandom");
            std::abort();
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

namespace {

std::string page_api_script(const std::string& key) {
    GBytes* bytes = g_resource_lookup_data(fw_resources_get_resource(), "/fw/page_api.js",
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes == nullptr) {
        std::fprintf(stderr, "fw: the page API script is missing from the resources\n");
        std::abort();
    }
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The script is one function expression; binding the key and the channel name calls it.
    std::string script(data, size);
    g_bytes_unref(bytes);
    while (!script.empty() && (script.back() == '\n' || script.back() == ' ')) {
        script.pop_back();
    }
    script += "(\"" + key + "\", \"" + kChannelName + "\");\n";
    return script;
}

// Serves app://localhost/<path> from the description's pages.
void serve_app_page(WebKitURISchemeRequest* request, gpointer data) {
    const auto* impl = static_cast<const Application::Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto url = whatwg::Url::parse(uri ? uri : "");
    const EmbeddedPage* page = nullptr;
    if (url && url->hostname_view() == "localhost") {
        auto it = impl->description.pages.find(url->pathname_view());
        if (it != impl->description.pages.end()) {
            page = &it->second;
        }
    }
    if (page == nullptr) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such local page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream =
        g_memory_input_stream_new_from_data(page->bytes.data(), static_cast<gssize>(page->bytes.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->bytes.size()),
                                     page->mime_type.c_str());
    g_object_unref(stream);
}

void set_default_icon(const WindowIcon& icon) {
    if (icon.rgba.empty() || icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() < static_cast<std::size_t>(icon.width) * icon.height * 4) {
        return;
    }
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

Result<void> set_up_web_data(Application::Impl& impl) {
    const std::string& id = impl.description.identifier;
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") {
        return fail("the application identifier `" + id + "` cannot name a data folder");
    }
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
    impl.data_manager = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                        "base-cache-directory", cache_dir, nullptr);
    // Cookies persist as a browser's do, beside the rest of the web data.
    gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    g_mkdir_with_parents(data_dir, 0700);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(impl.data_manager), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_free(data_dir);
    g_free(cache_dir);

    impl.web_context = webkit_web_context_new_with_website_data_manager(impl.data_manager);
    webkit_web_context_register_uri_scheme(impl.web_context, kAppScheme, serve_app_page, &impl, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(impl.web_context), kAppScheme);
    return {};
}

gboolean run_setup(gpointer data) {
    auto* impl = static_cast<Application::Impl*>(data);
    if (impl->setup) {
        Result<void> done = impl->setup(*impl->app);
        if (!done) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                         done.error().c_str());
            impl->exit_code = 1;
            g_main_loop_quit(impl->loop);
        }
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

Application::Application(AppDescription description, CommandHandler handler, SetupHook setup)
    : states_(new StateRegistry()), impl_(new Impl()) {
    impl_->app = new Application(impl_, states_);
    impl_->description = std::move(description);
    impl_->handler = std::move(handler);
    impl_->setup = std::move(setup);
    impl_->workers = new_pool(static_cast<int>(std::max(2u, g_get_num_processors())));
    impl_->blocking = new_pool(64);
}

// Note: the application lives until the process ends (see app.h); its GTK and WebKit objects are
// left to the process's end rather than torn down under windows that may still exist.
Application::~Application() = default;

Result<void> Application::build() {
    Impl& impl = *impl_;
    if (impl.built) {
        return fail("the application is already built");
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        return fail("failed to initialize GTK: cannot open the display");
    }
    impl.context = g_main_context_default();
    // Held for the life of the process: see main_context.h.
    g_main_context_acquire(impl.context);
    impl.main_thread = std::this_thread::get_id();

    if (auto done = set_up_web_data(impl); !done) {
        return done;
    }
    set_default_icon(impl.description.default_window_icon);
    impl.channel_key = random_hex_key();
    impl.page_api_script = page_api_script(impl.channel_key);
    impl.built = true;
    return {};
}

int Application::run() {
    Impl& impl = *impl_;
    if (!impl.built) {
        std::fprintf(stderr, "fw: run() called before build()\n");
        return 1;
    }
    impl.loop = g_main_loop_new(impl.context, FALSE);
    g_idle_add_full(G_PRIORITY_HIGH, run_setup, &impl, nullptr);
    impl.phase = Impl::Phase::running;
    g_main_loop_run(impl.loop);
    impl.phase = Impl::Phase::ended;
    // Workers may still ask for the main thread (a window operation close to the end); they get
    // an answer at once rather than wait for a loop that will not run again.
    close_context(impl.context);
    return impl.exit_code;
}

void Application::exit(int code) {
    Impl& impl = *impl_;
    switch (impl.phase.load()) {
    case Impl::Phase::before:
        // Note: std::exit would run the destructors of static objects while other threads may
        // still use them; the process ends without them, as a signal would end it.
        std::fflush(nullptr);
        std::_Exit(code);
    case Impl::Phase::running:
        // Refused once the context is closed: the loop has ended by then and its status is set.
        (void)post_to(impl.context, [&impl, code] {
            impl.exit_code = code;
            g_main_loop_quit(impl.loop);
        });
        return;
    case Impl::Phase::ended:
        return;
    }
}

std::optional<Window> Application::window(std::string_view label) const {
    std::lock_guard lock(impl_->windows_mutex);
    auto it = impl_->windows.find(label);
    if (it == impl_->windows.end()) {
        return std::nullopt;
    }
    return Window(it->second);
}

std::vector<Window> Application::windows() const {
    std::vector<Window> list;
    for (auto& shared : impl_->window_list()) {
        list.emplace_back(shared);
    }
    return list;
}

std::vector<std::shared_ptr<Window::Shared>> Application::Impl::window_list() const {
    std::lock_guard lock(windows_mutex);
    std::vector<std::shared_ptr<Window::Shared>> list;
    for (auto& [label, shared] : windows) {
        list.push_back(shared);
    }
    return list;
}

void Application::Impl::forget_window(const std::string& label) {
    bool last = false;
    {
        std::lock_guard lock(windows_mutex);
        windows.erase(label);
        last = windows.empty();
    }
    // The loop ends with status 0 when the last window has closed.
    if (last && phase == Phase::running && loop != nullptr) {
        exit_code = 0;
        g_main_loop_quit(loop);
    }
}

namespace {

// Delivers the event, its payload already JSON text, on the main thread to the pages of every
// window, or of the window labelled `only`.
void emit_text(Application::Impl* impl, std::optional<std::string> only, const std::string& event,
               std::string payload) {
    post_to(impl->context, [impl, only = std::move(only), event, payload = std::move(payload)] {
        for (auto& window : impl->window_list()) {
            if (!only || window->label == *only) {
                deliver_event(*window, event, payload);
            }
        }
    });
}

}  // namespace

void Application::emit(const std::string& event, const Json& payload) {
    emit_text(impl_, std::nullopt, event, dump_json(payload));
}

void Application::emit(const std::string& event, const nlohmann::ordered_json& payload) {
    emit_text(impl_, std::nullopt, event, dump_json(payload));
}

void Application::emit_to(std::string_view window_label, const std::string& event, const Json& payload) {
    emit_text(impl_, std::string(window_label), event, dump_json(payload));
}

void Application::spawn(std::function<void()> task) { push_task(impl_->workers, std::move(task)); }

void Application::spawn_blocking(std::function<void()> task) { push_task(impl_->blocking, std::move(task)); }

void Application::run_on_main(std::function<void()> fn) { post_to(impl_->context, std::move(fn)); }

const AppDescription& Application::description() const { return impl_->description; }

GMainContext* Application::main_context() const { return impl_->context; }

bool Application::on_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

}  // namespace fw
