// Environment variables the program sets for the libraries in its own process (a stand-in session bus
// address, a library told not to initialise itself), and the environment its children get instead: the
// one the program was given, without them.
#pragma once

#include <vector>

namespace platform {

/// Sets `name` to `value` in this process, over any value it had; child_environment() leaves the entry
/// out. Call it before any thread starts.
void set_for_this_process(const char* name, const char* value);

/// The environment for a child process, as `environ` entries: this process's own, less what
/// set_for_this_process set, so that a child sees what it would have seen.
std::vector<char*> child_environment();

}  // namespace platform
