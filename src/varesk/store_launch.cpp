// pelun_varesk_launch: starts an installed program of the platform and returns at once.
#include <fw/args.h>

#include "main/child_process.h"
#include "store_commands.h"
#include "store_rules.h"

namespace pelun {

void varesk_launch(fw::Invoke& call) {
    fw::Result<std::string> path = call.args().text("path");
    if (!path) return call.reject(path.error());
    const std::string_view given = strip_quotes(*path);
    if (!names_platform_program(given)) return call.reject("not a Pelun program");
    // Note: any path naming the platform would do for the word test alone, and a world-writable
    // folder lets another local user place a program at such a path; so only a program that the
    // user or the system owns, and that nobody else may change, is started.
    fw::Result<std::filesystem::path> program = launchable_program(given);
    if (!program) return call.reject(program.error());
    if (fw::Result<void> started = start_detached({program->string()}, ChildOutput::inherit); !started) {
        return call.reject(started.error());
    }
    call.resolve(nullptr);
}

}  // namespace pelun
