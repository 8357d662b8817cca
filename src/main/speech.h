// The speech commands: native text-to-speech through speech-dispatcher's spd-say.
#pragma once

#include <fw/invoke.h>

namespace pelun {

// tts_available: whether spd-say is on the search path, found once per process.
void tts_available(fw::Invoke& call);
// tts_speak {text, lang?, rate?}: cancels what is being spoken, then speaks the text.
void tts_speak(fw::Invoke& call);
// tts_stop: cancels what is being spoken; null in every case.
void tts_stop(fw::Invoke& call);

}  // namespace pelun
