#include "speech.h"

#include <optional>
#include <string>

#include <fw/args.h>

#include "child_process.h"
#include "speech_rules.h"

namespace pelun {
namespace {

constexpr char kSpeechCommand[] = "spd-say";

// Whether `which` finds spd-say. Asked afresh by every call that needs it; only tts_available
// keeps its first answer.
bool speech_command_found() { return run_and_wait({"which", kSpeechCommand}, ChildOutput::silence); }

void cancel_speech() { (void)run_and_wait({kSpeechCommand, "-C"}, ChildOutput::inherit); }

// The first answer of tts_available. Read and written on the main thread only, where every
// speech command runs.
std::optional<bool> tts_available_answer;

}  // namespace

void tts_available(fw::Invoke& call) {
    if (!tts_available_answer) tts_available_answer = speech_command_found();
    call.resolve(*tts_available_answer);
}

void tts_speak(fw::Invoke& call) {
    const fw::Args& args = call.args();
    auto text = args.text("text");
    if (!text) return call.reject(text.error());
    auto lang = args.optional_text("lang");
    if (!lang) return call.reject(lang.error());
    auto rate = args.optional_f32("rate");
    if (!rate) return call.reject(rate.error());

    if (!speech_command_found()) return call.reject("no tts backend");
    std::string_view piece = first_scalar_values(*text, kSpeechTextLimit);
    if (is_only_white_space(piece)) return call.resolve(nullptr);

    cancel_speech();
    std::vector<std::string> argv = speak_arguments(speech_dispatcher_rate(*rate), *lang, piece);
    argv.insert(argv.begin(), kSpeechCommand);
    if (fw::Result<void> started = start_detached(argv, ChildOutput::silence); !started) {
        return call.reject(started.error());
    }
    call.resolve(nullptr);
}

void tts_stop(fw::Invoke& call) {
    if (speech_command_found()) cancel_speech();
    call.resolve(nullptr);
}

}  // namespace pelun
