// The `path` command set: the pure path functions, the current folder for `resolve` and the
// user's folders by name for `resolve_directory`.
#include "core_commands.h"
#include "path_functions.h"

namespace fw {
namespace {

Result<std::vector<std::string>> text_list(const Invoke& i, const char* key) {
    const Json& all = payload_json(i);
    if (i.args().payload().is_bytes()) return fail(i.args().bytes_payload(key));
    if (!all.is_object() || !all.contains(key)) return fail(i.args().missing_key(key));
    const Json& list = all[key];
    std::vector<std::string> parts;
    if (list.is_array()) {
        for (const Json& part : list) {
            if (!part.is_string()) break;
            parts.push_back(part.get<std::string>());
        }
        if (parts.size() == list.size()) return parts;
    }
    return fail(Args::error(key, i.command(), "invalid type: expected a list of strings"));
}

Reply path_basename(const Invoke& i, Window::Shared&) {
    auto path = i.args().text("path");
    if (!path) return fail(path.error());
    auto ext = i.args().optional_text("ext");
    if (!ext) return fail(ext.error());
    auto name = paths::basename(*path, ext->value_or(""));
    if (!name) return fail(name.error());
    return Json(*name);
}

// The commands that read one path and answer what a path function makes of it.
template <auto function>
Reply path_function(const Invoke& i, Window::Shared&) {
    auto path = i.args().text("path");
    if (!path) return fail(path.error());
    return Json(function(*path));
}

Reply path_join(const Invoke& i, Window::Shared&) {
    auto parts = text_list(i, "paths");
    if (!parts) return fail(parts.error());
    return Json(paths::join(*parts));
}

Reply path_resolve(const Invoke& i, Window::Shared&) {
    auto parts = text_list(i, "paths");
    if (!parts) return fail(parts.error());
    gchar* cwd = g_get_current_dir();
    std::string resolved = paths::resolve(*parts, cwd);
    g_free(cwd);
    return Json(resolved);
}

// The folders that `resolve_directory` knows, by name; "app-*" folders are the application's own
// folder (named by its identifier) inside the user's folder of that kind.
Result<std::string> base_directory(const std::string& name, const std::string& identifier) {
    static const std::map<std::string, GUserDirectory, std::less<>> special = {
        {"audio", G_USER_DIRECTORY_MUSIC},       {"desktop", G_USER_DIRECTORY_DESKTOP},
        {"document", G_USER_DIRECTORY_DOCUMENTS}, {"download", G_USER_DIRECTORY_DOWNLOAD},
        {"picture", G_USER_DIRECTORY_PICTURES},  {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
    };
    if (auto it = special.find(name); it != special.end()) {
        const char* dir = g_get_user_special_dir(it->second);
        if (dir == nullptr) return fail("the " + name + " folder is not configured");
        return std::string(dir);
    }
    if (name == "home") return std::string(g_get_home_dir());
    if (name == "temp") return std::string(g_get_tmp_dir());
    if (name == "cache") return std::string(g_get_user_cache_dir());
    if (name == "config") return std::string(g_get_user_config_dir());
    if (name == "data") return std::string(g_get_user_data_dir());
    if (name == "runtime") return std::string(g_get_user_runtime_dir());
    if (name == "app-cache") return std::string(g_get_user_cache_dir()) + "/" + identifier;
    if (name == "app-config") return std::string(g_get_user_config_dir()) + "/" + identifier;
    if (name == "app-data") return std::string(g_get_user_data_dir()) + "/" + identifier;
    return fail("unknown base directory `" + name + "`");
}

Reply path_resolve_directory(const Invoke& i, Window::Shared&) {
    auto directory = i.args().text("directory");
    if (!directory) return fail(directory.error());
    auto path = i.args().optional_text("path");
    if (!path) return fail(path.error());
    auto base = base_directory(*directory, i.app().description().identifier);
    if (!base) return fail(base.error());
    if (!*path || (*path)->empty()) return Json(paths::normalize(*base));
    if (paths::is_absolute(**path)) return fail("path `" + **path + "` is not relative");
    return Json(paths::join({*base, **path}));
}

}  // namespace

void add_path_commands(CoreCommandTable& table) {
    table.insert({
        {"plugin:path|basename", path_basename},
        {"plugin:path|dirname", path_function<paths::dirname>},
        {"plugin:path|extname", path_function<paths::extname>},
        {"plugin:path|is_absolute", path_function<paths::is_absolute>},
        {"plugin:path|join", path_join},
        {"plugin:path|normalize", path_function<paths::normalize>},
        {"plugin:path|resolve", path_resolve},
        {"plugin:path|resolve_directory", path_resolve_directory},
    });
}

}  // namespace fw
