// The shell's built-in application description and the files built into the program.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <fw/app.h>

namespace pelun {

// The local pages built into the program, by path ("/index.html"). The bytes are constant data of
// the program and are referred to in place.
struct EmbeddedPages {
    std::map<std::string, fw::EmbeddedPage, std::less<>> pages;
};

// The one local page: the empty placeholder that window "main" opens only when its first address
// is not a web address.
EmbeddedPages embedded_pages();

// The whole description: identity, package identity, pages, default window icon, permission
// manifests and command access table. Built-in data only; a parse failure of a built-in text is a
// defect of the build and ends the process.
fw::AppDescription generated_context(EmbeddedPages pages);

// The shell's page script, injected behind a preamble into the windows the shell builds.
std::string_view page_script();

// The default window icon's raw pixels: 32 by 32, red, green, blue, alpha, rows top to bottom.
fw::WindowIcon default_window_icon();

}  // namespace pelun
