// The web engine's environment, which must be settled before the toolkit and the engine start.
#pragma once

namespace pelun {

// Sets the environment variable `name` to "1", overwriting any value.
void set_env_flag(const char* name);

// Sets the variable to "1" only when it is absent; a present value, even an empty one, stays.
// Must run while no other thread exists.
void set_env_flag_if_absent(const char* name);

}  // namespace pelun
