// pelun_varesk_install: takes the store slot's download, checks that it is complete and installs
// it as an AppImage in the Applications folder or as a Debian package through the privilege
// prompt.
#include <cstdlib>
#include <optional>
#include <system_error>

#include <glib.h>

#include <fw/app.h>
#include <fw/args.h>
#include <text/os_error.h>

#include "blocking_edge.h"
#include "main/child_process.h"
#include "slot_commands.h"
#include "slots.h"
#include "store_commands.h"
#include "store_rules.h"

namespace pelun {
namespace {

namespace fs = std::filesystem;

// A download is complete when its file holds exactly the bytes received and, with a size
// announced, that size. An incomplete one is deleted.
fw::Result<void> check_complete(const DownloadSlot& download) {
    if (holds_received_bytes(download) && (download.total == 0 || download.total == download.received)) {
        return {};
    }
    std::error_code ignored;
    fs::remove(*download.path, ignored);
    return fw::fail("incomplete download");
}

std::string system_error_text(const std::error_code& error) { return text::os_error_text(error.value()); }

fw::Result<fw::Json> install_app_image(const fs::path& download) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || !g_utf8_validate(home, -1, nullptr)) return fw::fail("no home");
    const fs::path folder = fs::path(home) / "Applications";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fw::fail(system_error_text(error));
    const fs::path name = download.filename();
    if (name.empty()) return fw::fail("bad name");
    const fs::path installed = folder / name;
    fs::copy_file(download, installed, fs::copy_options::overwrite_existing, error);
    if (error) return fw::fail(system_error_text(error));
    std::error_code ignored;
    fs::remove(download, ignored);
    fs::permissions(installed, static_cast<fs::perms>(0755), fs::perm_options::replace, error);
    if (error) return fw::fail(system_error_text(error));
    return fw::Json{{"exit", 0}, {"path", path_text(installed)}};
}

fw::Result<fw::Json> install_debian_package(const fs::path& download) {
    fw::Result<int> status = run_for_exit_status({"pkexec", "apt-get", "install", "-y", download.string()},
                                                ChildOutput::inherit);
    if (!status) return fw::fail(status.error());
    std::error_code ignored;
    fs::remove(download, ignored);
    return fw::Json{{"exit", *status}};
}

}  // namespace

fw::Result<fw::Json> install_package(const fs::path& download, const std::string& kind) {
    std::optional<PackageRoute> route = choose_route(download.string(), kind);
    if (!route) return fw::fail("unknown package kind");
    switch (*route) {
        case PackageRoute::app_image: return install_app_image(download);
        case PackageRoute::debian: return install_debian_package(download);
    }
    return fw::fail("unknown package kind");
}

void spawn_varesk_install(fw::Invoke& call) {
    call.app().spawn([call] {
        fw::Result<std::optional<std::string>> kind = call.args().optional_text("kind");
        if (!kind) return call.reject(kind.error());
        // The slot is empty from here on, whatever the checks find.
        const DownloadSlot download = take_download(slot_access(registered_slot<StoreSlot>(call.app())));
        if (!download.path) return call.reject(kNoDownload);
        if (fw::Result<void> complete = check_complete(download); !complete) {
            return call.reject(complete.error());
        }
        call.app().spawn_blocking([responder = call.responder(), path = *download.path,
                                   kind = kind->value_or(std::string())] {
            settle_from_blocking_task(responder, "the install task failed",
                                      [&] { return install_package(path, kind); });
        });
    });
}

}  // namespace pelun
