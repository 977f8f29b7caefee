// vpnui: reads the command line, then runs the program (apps/vpnui/program.hpp).
#include <malloc.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "apps/vpnui/program.hpp"
#include "engine/core/log.hpp"
#include "engine/text/printable.hpp"
#include "platform/cli/options.hpp"

int main(int argc, char** argv) {
  // glibc raises its mmap threshold to the size of each large block freed, so once the splash's
  // full-screen pictures are dropped, later pictures of that size land in the main heap, which cannot
  // shrink past what was allocated above them. A fixed threshold keeps every picture in a mapping of its
  // own, returned to the system when the picture is dropped.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // One heap for every thread: each of the few short-lived threads (pictures decoded ahead, stripes, the
  // resolver) would otherwise keep an arena of its own resident for the rest of the run, about 0.8 MiB in
  // all, for allocations too small and too few to contend.
  mallopt(M_ARENA_MAX, 1);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const engine::Result<platform::Options> options = platform::parse_options(args);
  if (!options) {
    // The fault quotes the arguments, which may hold any byte.
    std::fprintf(stderr, "vpnui: %s\n", engine::escape_controls(options.error()).c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(platform::usage_text().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("vpnui %s\n", VPNUI_VERSION);
    return 0;
  }
  if (options->verbose) {
    engine::Log::instance().set_echo_level(engine::LogLevel::info);
  }
  return vpnui::run(*options);
}
