// pelun_varesk_installed: the AppImages in the Applications folder of the home folder.
#include <dirent.h>

#include <cstdlib>
#include <string_view>

#include <glib.h>

#include <fw/app.h>

#include "blocking_edge.h"
#include "store_commands.h"
#include "store_rules.h"

namespace pelun {

fw::Json list_installed_apps() {
    fw::Json apps = fw::Json::array();
    const char* home = std::getenv("HOME");
    if (home == nullptr || !g_utf8_validate(home, -1, nullptr)) return apps;
    const std::filesystem::path folder = std::filesystem::path(home) / "Applications";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return apps;
    // Entries come in the order the system gives them; a read error ends the walk with what was
    // found so far. Entries of any type count, folders included.
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (is_app_image_name(name)) apps.push_back(installed_app(folder, name));
    }
    closedir(dir);
    return apps;
}

void varesk_installed(fw::Invoke& call) {
    call.app().spawn_blocking([responder = call.responder()] {
        settle_from_blocking_task(responder, "the list task failed",
                                  [] { return fw::Reply(list_installed_apps()); });
    });
}

}  // namespace pelun
