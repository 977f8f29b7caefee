// The program: picks the backends the options name, loads the scenes and runs the loop.
#pragma once

#include "platform/cli/options.hpp"

namespace vpnui {

/// Runs the program. Returns the exit status: 0 when it ended normally; 2 when it could not start for a
/// fault of its set-up (an unreadable config, a broken layout, a host or automation channel that cannot be
/// started), after one line on stderr naming the file or option and the fault, before anything is written;
/// 1 for a failure while running (a screenshot that could not be written).
int run(const platform::Options& options);

}  // namespace vpnui
