#include "update_install.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gio/gio.h>

#include <fw/app.h>
#include <text/os_error.h>

#include "installer_start.h"
#include "slot_commands.h"
#include "slots.h"

namespace pelun {
namespace {

constexpr auto kExitDelay = std::chrono::nanoseconds(900'000'000);

// The error number behind a failure to start a child process. GLib reports exec's errno as a
// GSpawnError code; the few codes without an errno of their own fall back to EIO.
int spawn_error_number(const GError* error) {
    if (error == nullptr || error->domain != G_SPAWN_ERROR) return EIO;
    switch (error->code) {
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_PERM: return EPERM;
    case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
    case G_SPAWN_ERROR_LOOP: return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
    case G_SPAWN_ERROR_IO: return EIO;
    case G_SPAWN_ERROR_NFILE: return ENFILE;
    case G_SPAWN_ERROR_MFILE: return EMFILE;
    case G_SPAWN_ERROR_INVAL: return EINVAL;
    case G_SPAWN_ERROR_ISDIR: return EISDIR;
    case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
    default: return EIO;
    }
}

// Starts the installer with standard input inherited and its output and error on the null
// device, and does not wait for it. GLib's child watch still reaps it should it end while the
// shell runs, so it never lingers as a zombie.
fw::Result<void> start_detached(const std::vector<std::string>& argv) {
    std::vector<const gchar*> arguments;
    for (const std::string& argument : argv) arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(
        arguments.data(),
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_INHERIT | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                         G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        &error);
    if (process == nullptr) {
        const int number = spawn_error_number(error);
        g_clear_error(&error);
        return fw::fail("Failed to start installer: " + text::os_error_text(number));
    }
    g_object_unref(process);
    return {};
}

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

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size == 0 ||
        static_cast<std::uint64_t>(info.st_size) != download.received) {
        return fw::fail("incomplete download");
    }
    if (download.total != 0 && download.total != download.received) return fw::fail("size mismatch");

    const InstallerStart start = installer_start(path);
    if (start.make_executable) (void)::chmod(path.c_str(), 0755);
    if (auto started = start_detached(start.argv); !started) return fw::fail(started.error());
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
