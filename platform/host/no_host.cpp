/*
 * Drops each host call after logging its name and argument signature without the argument values,
 * and leaves poll's output untouched.
 */
#include "platform/host/no_host.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "platform/host/jni_signature.hpp"

namespace platform {

void NoHost::call(std::string_view method, std::span<const engine::HostArg> args) {
  engine::log_line("no host: host call " + std::string(method) + jni_signature(args) + " dropped");
}

void NoHost::poll(double, std::vector<engine::HostMessage>&) {}

}  // namespace platform
