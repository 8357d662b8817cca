#include "update_install.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <glib.h>

#include <fw/app.h>

#include "installer_start.h"
#include "main/child_process.h"
#include "slot_commands.h"
#include "slots.h"

namespace pelun {
namespace {

constexpr auto kExitDelay = std::chrono::nanoseconds(900'000'000);

gpointer quit_after_installer(gpointer app) {
    std::this_thread::sleep_for(kExitDelay);
    static_cast<fw::Application*>(app)->exit(0);
    return nullptr;
}

// The exit thread gets the application itself, which lives until the process ends.
void schedule_exit(fw::Application& app) {
    GError* error = nullptr;
    GThread* thread = g_thread_try_new(nullptr, quit_after_installer, &app, &error);
    if (thread == nullptr) {
        std::fprintf(stderr, "cannot start the thread that ends the shell after the update installer: %s\n",
                     error != nullptr ? error->message : "?");
        std::abort();
    }
    g_thread_unref(thread);
}

fw::Result<std::string> install(fw::Application& app) {
    const DownloadSlot download = copy_download(slot_access(registered_slot<UpdateSlot>(app)));
    if (!download.path) return fw::fail(kNoDownload);
    const std::filesystem::path& path = *download.path;

    if (!holds_received_bytes(download)) return fw::fail("incomplete download");
    if (download.total != 0 && download.total != download.received) return fw::fail("size mismatch");

    const InstallerStart start = installer_start(path);
    if (start.make_executable) (void)::chmod(path.c_str(), 0755);
    // The installer inherits standard input; its output and error go to the null device. It is
    // not waited for, and GLib's child watch reaps it should it end while the shell still runs.
    if (auto started = start_detached(start.argv, ChildOutput::silence); !started) {
        return fw::fail("Failed to start installer: " + started.error());
    }
    schedule_exit(app);
    return path_text(path);
}

}  // namespace

void update_install(fw::Invoke& call) {
    fw::Result<std::string> path = install(call.app());
    if (!path) return call.reject(path.error());
    call.resolve(*path);
}

}  // namespace pelun
