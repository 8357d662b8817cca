#include "child_process.h"

#include <cerrno>

#include <gio/gio.h>

#include <text/os_error.h>

namespace pelun {
namespace {

GSubprocessFlags flags_for(ChildOutput output) {
    unsigned flags = G_SUBPROCESS_FLAGS_STDIN_INHERIT;
    if (output == ChildOutput::silence) {
        flags |= G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE;
    }
    return static_cast<GSubprocessFlags>(flags);
}

GSubprocess* start(const std::vector<std::string>& argv, ChildOutput output, GError** error) {
    // An argument cannot hold a NUL character on its way to exec; passing it cut short would run
    // the program with another text than the one asked for.
    for (const std::string& arg : argv) {
        if (arg.find('\0') != std::string::npos) {
            g_set_error_literal(error, G_SPAWN_ERROR, G_SPAWN_ERROR_INVAL, "argument holds a NUL character");
            return nullptr;
        }
    }
    std::vector<const char*> raw;
    raw.reserve(argv.size() + 1);
    for (const std::string& arg : argv) raw.push_back(arg.c_str());
    raw.push_back(nullptr);
    return g_subprocess_newv(raw.data(), flags_for(output), error);
}

// GLib reports a failed exec by a spawn error code that stands for the exec's errno; the page
// gets the system's text for that errno, as a failed start reads everywhere in the shell.
int errno_of_spawn_error(const GError* error) {
    if (error->domain != G_SPAWN_ERROR) return 0;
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
        default: return 0;
    }
}

std::string start_failure_text(const GError* error) {
    const int number = errno_of_spawn_error(error);
    return number != 0 ? text::os_error_text(number) : std::string(error->message);
}

fw::Result<GSubprocess*> start_or_failure_text(const std::vector<std::string>& argv, ChildOutput output) {
    GError* error = nullptr;
    GSubprocess* child = start(argv, output, &error);
    if (child != nullptr) return child;
    std::string text = start_failure_text(error);
    g_error_free(error);
    return fw::fail(std::move(text));
}

}  // namespace

fw::Result<int> run_for_exit_status(const std::vector<std::string>& argv, ChildOutput output) {
    fw::Result<GSubprocess*> child = start_or_failure_text(argv, output);
    if (!child) return fw::fail(child.error());
    // Without a cancellable the wait ends only when the child does.
    g_subprocess_wait(*child, nullptr, nullptr);
    const int status = g_subprocess_get_if_exited(*child) ? g_subprocess_get_exit_status(*child) : -1;
    g_object_unref(*child);
    return status;
}

bool run_and_wait(const std::vector<std::string>& argv, ChildOutput output) {
    fw::Result<int> status = run_for_exit_status(argv, output);
    return status && *status == 0;
}

fw::Result<void> start_detached(const std::vector<std::string>& argv, ChildOutput output) {
    fw::Result<GSubprocess*> child = start_or_failure_text(argv, output);
    if (!child) return fw::fail(child.error());
    // The subprocess object keeps itself alive until its child watch has seen the exit.
    g_object_unref(*child);
    return {};
}

}  // namespace pelun
