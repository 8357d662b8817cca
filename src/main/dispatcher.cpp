#include "dispatcher.h"

#include <map>
#include <string_view>

#include "gate_commands.h"
#include "signin/signin_commands.h"
#include "speech.h"
#include "varesk/slot_commands.h"
#include "varesk/store_commands.h"
#include "varesk/update_install.h"
#include "window_commands.h"

namespace pelun {
namespace {

using CommandBody = void (*)(fw::Invoke&);

// Every command of the shell, by its exact name. A command either answers before its body
// returns or hands the call to a task of the runtime, which answers later.
const std::map<std::string_view, CommandBody>& command_table() {
    static const std::map<std::string_view, CommandBody> table{
        {"pelun_app_ready", app_ready},
        {"pelun_gate_open", gate_show},
        {"pelun_gate_show", gate_show},
        {"pelun_open_app_window", open_app_window},
        {"pelun_open_window", open_window},
        {"pelun_signin_forget", spawn_signin_forget},
        {"pelun_signin_forget_here", spawn_signin_forget_here},
        {"pelun_signin_mint", spawn_signin_mint},
        {"pelun_signin_share", spawn_signin_share},
        {"pelun_signin_state", pelun_signin_state},
        {"pelun_update_begin", update_begin},
        {"pelun_update_chunk", update_chunk},
        {"pelun_update_install", update_install},
        {"pelun_varesk_begin", varesk_begin},
        {"pelun_varesk_cancel", varesk_cancel},
        {"pelun_varesk_chunk", varesk_chunk},
        {"pelun_varesk_install", spawn_varesk_install},
        {"pelun_varesk_installed", varesk_installed},
        {"pelun_varesk_launch", varesk_launch},
        {"pelun_window_ctl", window_ctl},
        {"tts_available", tts_available},
        {"tts_speak", tts_speak},
        {"tts_stop", tts_stop},
    };
    return table;
}

}  // namespace

bool invoke_handler(fw::Invoke& call) {
    const auto& table = command_table();
    auto command = table.find(std::string_view(call.command()));
    if (command == table.end()) return false;
    command->second(call);
    return true;
}

}  // namespace pelun
