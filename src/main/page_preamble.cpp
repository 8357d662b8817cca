/*
 * Puts the page globals in front of the page script as assignment lines, so that they are set
 * before its first statement runs.
 */
#include "page_preamble.h"

#include "js_quote.h"

namespace pelun {

std::string page_global_line(std::string_view name, std::string_view value) {
    std::string line = "window.";
    // Only the value is quoted; the name goes in raw and must be a valid property name.
    line += name;
    line += '=';
    line += quote_js_string(value);
    line += ";\n";
    return line;
}

std::string main_window_script(std::string_view start_address, std::string_view boot_language,
                               std::string_view page_script) {
    std::string script = page_global_line("__PL_PANEL_URL", start_address);
    script += page_global_line("__PL_BOOT_LANG", boot_language);
    script += page_script;
    return script;
}

}  // namespace pelun
