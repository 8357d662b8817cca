// The switch that turns the sign-in shared with the platform's other shells off for this process.
#pragma once

namespace pelun {

// False only when PELUN_SHARED_SIGNIN, trimmed of white space, is exactly "0". Unset, not valid
// UTF-8, empty or any other value leaves shared sign-in on. Read afresh on every call.
bool shared_signin_enabled();

}  // namespace pelun
