// The program's entry: builds the application description, reads the command line (where a
// sign-in switch ends the run before any toolkit exists), settles the web engine's environment,
// the start address and the window title, and hands everything to the framework's event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

#include <fw/app.h>
#include <pelun/app_description.h>
#include <text/os_error.h>

#include "dispatcher.h"
#include "env_flags.h"
#include "locale_rules.h"
#include "main_window.h"
#include "signin_switches.h"
#include "start_address.h"

namespace pelun {
namespace {

constexpr std::size_t kDescriptionStack = std::size_t{8} << 20;

// Ends the process with `status` and no clean-up of the program's own: windows and threads that
// still exist are not waited for and no destructors run. Standard output and error are flushed so
// that the lines already written are not lost.
[[noreturn]] void exit_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

struct DescriptionJob {
    EmbeddedPages pages;
    std::optional<fw::AppDescription> description;
};

void* build_description(void* job_pointer) {
    auto* job = static_cast<DescriptionJob*>(job_pointer);
    job->description = generated_context(std::move(job->pages));
    return nullptr;
}

// Building the description is one long straight run with deep frames, so it gets a thread of its
// own with a large stack; main waits for it and does nothing meanwhile.
fw::AppDescription build_description_on_large_stack(EmbeddedPages pages) {
    DescriptionJob job{.pages = std::move(pages), .description = std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kDescriptionStack);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, build_description, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                     text::os_error_text(error).c_str());
        std::abort();
    }
    pthread_setname_np(thread, "pelun-describe");
    pthread_join(thread, nullptr);
    if (!job.description) {
        std::fprintf(stderr, "the application description was not built\n");
        std::abort();
    }
    return std::move(*job.description);
}

// The arguments as UTF-8 texts, the program's name first.
// Note: an argument that is not valid UTF-8 has its invalid sequences replaced by U+FFFD, so that
// everything after this point works on text.
std::vector<std::string> read_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) {
        gchar* valid = g_utf8_make_valid(argv[i], -1);
        arguments.emplace_back(valid);
        g_free(valid);
    }
    return arguments;
}

bool has_element(const std::vector<std::string>& arguments, std::string_view wanted) {
    for (const std::string& argument : arguments) {
        if (argument == wanted) return true;
    }
    return false;
}

// A sign-in switch anywhere in the list, the program's name included, runs its operation and
// ends the process. The state switch wins when both are given.
void run_switch_if_given(const std::vector<std::string>& arguments) {
    if (has_element(arguments, "--pelun-signin-state")) exit_process(run_signin_state_switch());
    if (has_element(arguments, "--pelun-signout")) exit_process(run_signout_switch());
}

[[noreturn]] void run(int argc, char** argv) {
    fw::AppDescription description = build_description_on_large_stack(embedded_pages());

    const std::vector<std::string> arguments = read_arguments(argc, argv);
    run_switch_if_given(arguments);

    // The web engine reads these when it starts; only main's thread exists now.
    set_env_flag_if_absent("WEBKIT_DISABLE_DMABUF_RENDERER");
    set_env_flag_if_absent("WEBKIT_DISABLE_COMPOSITING_MODE");

    // The start address lives, unchanged, until the process ends.
    static const std::string start_address = choose_start_address(arguments);
    std::string title = window_title_for_locale();

    fw::Application app(std::move(description), invoke_handler,
                        [title = std::move(title)](fw::Application& application) {
                            return setup_main_window(application, title, start_address);
                        });
    if (fw::Result<void> built = app.build(); !built) {
        std::fprintf(stderr, "error while running pelun desktop shell: %s\n", built.error().c_str());
        exit_process(EXIT_FAILURE);
    }
    exit_process(app.run());
}

}  // namespace
}  // namespace pelun

int main(int argc, char** argv) { pelun::run(argc, argv); }
