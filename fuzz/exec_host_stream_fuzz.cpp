// libFuzzer target for the exec host's stream: the input is what a host writes on its stdout (a real child
// process, `cat` of the input), read through the channel until the host has exited. Whatever the bytes, the
// channel hands over no more messages than there were lines, none from a line longer than its cap, and ends.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "platform/host/exec_host.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = "/tmp/vpnui-exec-host-fuzz-" + std::to_string(::getpid());
  engine::Log::instance().set_echo(false);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  std::vector<engine::HostMessage> messages;
  {
    platform::ExecHost host("exec cat '" + file + "'");
    while (host.wait_fd() >= 0) {
      pollfd ready{host.wait_fd(), POLLIN, 0};
      ::poll(&ready, 1, 1000);
      host.poll(0.0, messages);
    }
  }
  const auto lines = static_cast<std::size_t>(std::count(data, data + size, '\n')) + 1;
  if (messages.size() > lines) {
    __builtin_trap();
  }
  for (const engine::HostMessage& m : messages) {
    if (m.object.size() + m.message.size() + m.payload.size() > platform::ExecHost::kMaxLine) {
      __builtin_trap();
    }
  }
  engine::Log::instance().take();
  return 0;
}
