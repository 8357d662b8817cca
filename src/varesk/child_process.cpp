#include "child_process.h"

#include <cerrno>

#include <gio/gio.h>

#include <text/os_error.h>

namespace pelun {
namespace {

// GLib reports a failed start as one of its own spawn error codes, each of which stands for one
// error number of exec or fork; the error number gives the system error's text.
int spawn_errno(const GError* error) {
    if (error->domain != G_SPAWN_ERROR) return EIO;
    switch (error->code) {
        case G_SPAWN_ERROR_FORK: return EAGAIN;
        case G_SPAWN_ERROR_NOMEM: return ENOMEM;
        case G_SPAWN_ERROR_CHDIR: return ENOENT;
        case G_SPAWN_ERROR_ACCES: return EACCES;
        case G_SPAWN_ERROR_PERM: return EPERM;
        case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
        case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
        case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
        case G_SPAWN_ERROR_NOENT: return ENOENT;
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

fw::Result<GSubprocess*> start(const std::vector<std::string>& argv) {
    std::vector<const gchar*> args;
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDIN_INHERIT, &error);
    if (process == nullptr) {
        std::string text = text::os_error_text(spawn_errno(error));
        g_error_free(error);
        return fw::fail(std::move(text));
    }
    return process;
}

}  // namespace

fw::Result<int> run_and_wait(const std::vector<std::string>& argv) {
    fw::Result<GSubprocess*> process = start(argv);
    if (!process) return fw::fail(process.error());
    // Without a cancellable the wait ends only when the child does, so it cannot fail.
    g_subprocess_wait(*process, nullptr, nullptr);
    int status = g_subprocess_get_if_exited(*process) ? g_subprocess_get_exit_status(*process) : -1;
    g_object_unref(*process);
    return status;
}

fw::Result<void> start_detached(const std::vector<std::string>& argv) {
    fw::Result<GSubprocess*> process = start(argv);
    if (!process) return fw::fail(process.error());
    // The subprocess object keeps its own child watch until the child has ended.
    g_object_unref(*process);
    return {};
}

}  // namespace pelun
