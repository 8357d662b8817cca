// The `app` command set: the application's names and versions from its description.
#include "core_commands.h"

namespace fw {
namespace {

// These handlers read the description at each call and ignore the calling window, so the answer is
// the same for whichever window asks.
Reply app_name(const Invoke& i, Window::Shared&) { return Json(i.app().description().product_name); }
Reply app_version(const Invoke& i, Window::Shared&) { return Json(i.app().description().version); }
Reply app_identifier(const Invoke& i, Window::Shared&) { return Json(i.app().description().identifier); }
Reply app_framework_version(const Invoke& i, Window::Shared&) { return Json(i.app().description().framework_version); }
Reply app_multiple_windows(const Invoke&, Window::Shared&) { return Json(true); }

}  // namespace

// The map is ordered and insert keeps an entry that is already there, so a key added earlier by
// another set would win over the one given here.
void add_app_commands(CoreCommandTable& table) {
    table.insert({
        {"plugin:app|framework_version", app_framework_version},
        {"plugin:app|identifier", app_identifier},
        {"plugin:app|name", app_name},
        {"plugin:app|supports_multiple_windows", app_multiple_windows},
        {"plugin:app|version", app_version},
    });
}

}  // namespace fw
