#include <pelun/app_description.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <gio/gio.h>

#include <pelun/permissions.h>
#include <pelun/platform.h>

extern "C" GResource* pelun_resources_get_resource(void);

namespace pelun {
namespace {

[[noreturn]] void defect(const char* what) {
    std::fprintf(stderr, "built-in application description: %s\n", what);
    std::abort();
}

// One of the files built into the program, by its name. The resource data is constant data of
// the program, so the view stays valid for the life of the process; the bytes object is never
// released.
std::string_view embedded_file(const char* name) {
    std::string path = std::string("/io/pelun/email/") + name;
    GBytes* bytes = g_resource_lookup_data(pelun_resources_get_resource(), path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes == nullptr) defect("an embedded file is missing");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string_view(data, size);
}

fw::PackageIdentity package_identity() {
    fw::Result<fw::SemVer> version = fw::SemVer::parse("1.0.0");
    if (!version) defect("the package version does not parse");
    return fw::PackageIdentity{
        .name = "Pelun-email",
        .version = std::move(*version),
        .authors = "Pelun",
        .description = "Pelun desktop standalone \u2014 email",
        .internal_name = "pelun_email",
    };
}

}  // namespace

std::string_view page_script() {
    static const std::string_view script = embedded_file("page_script.js");
    return script;
}

fw::WindowIcon default_window_icon() {
    static const std::string_view pixels = embedded_file("window-icon.rgba");
    if (pixels.size() != 32 * 32 * 4) defect("the default window icon is not 32 by 32 pixels");
    return fw::WindowIcon{
        .rgba = {reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size()},
        .width = 32,
        .height = 32,
    };
}

EmbeddedPages embedded_pages() {
    EmbeddedPages pages;
    pages.pages.emplace("/index.html", fw::EmbeddedPage{.bytes = embedded_file("index.html"),
                                                        .mime_type = "text/html"});
    return pages;
}

fw::AppDescription generated_context(EmbeddedPages pages) {
    fw::AppDescription description;
    description.product_name = "Pelun-email";
    description.version = "1.0.0";
    description.identifier = platform::kAppIdentifier;
    description.pages = std::move(pages.pages);
    description.package = package_identity();
    description.manifests = permission_manifests();
    description.access_table = command_access_table();
    description.default_window_icon = default_window_icon();
    return description;
}

}  // namespace pelun
