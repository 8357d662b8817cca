// The start-up hand-off: a shared session stored by any of the platform's shells signs window
// "main" in through a one-time ticket.
#pragma once

#include <string>

namespace pelun {

// Why the hand-off gave back the start address; the word is what the log line shows.
enum class StartOutcome {
    no_record,  // "no-record": the vault holds no valid record
    refused,    // "refused": the server refused a token (the record is deleted)
    offline,    // "offline": no reply, an unexpected status or an unusable reply
    busy,       // "busy": the device lock could not be taken
    no_vault,   // "no-vault": the vault failed, or the rotated record could not be made or written
};

const char* start_outcome_word(StartOutcome outcome);

// The address window "main" opens first: the platform's session hand-off address when the stored
// shared session could be handed over, else an exact copy of `start_address`. Runs synchronously,
// once, on the main thread before window "main" exists; never fails, logs one line, and primes
// last_seen_signout with the marker found now.
std::string startup_handoff(const std::string& start_address);

}  // namespace pelun
