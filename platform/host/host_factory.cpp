#include "platform/host/host_factory.hpp"

#include <array>
#include <stdexcept>

#include "platform/host/demo_host.hpp"
#include "platform/host/exec_host.hpp"
#include "platform/host/jni_host.hpp"
#include "platform/host/no_host.hpp"
#include "platform/host/record_host.hpp"

namespace platform {

namespace {

struct HostName {
  std::string_view name;
  HostKind kind;
  bool takes_argument;
};

constexpr std::array kHostNames = {
    HostName{"record", HostKind::record, false}, HostName{"demo", HostKind::demo, false},
    HostName{"none", HostKind::none, false},     HostName{"exec", HostKind::exec, true},
    HostName{"jni", HostKind::jni, true},
};

}  // namespace

HostChoiceResult parse_host_choice(std::string_view value) {
  const std::size_t colon = value.find(':');
  const std::string_view name = value.substr(0, colon);
  for (const HostName& entry : kHostNames) {
    if (entry.name != name || entry.takes_argument != (colon != std::string_view::npos)) {
      continue;
    }
    HostChoice choice{entry.kind, std::string(entry.takes_argument ? value.substr(colon + 1) : std::string_view())};
    if (entry.takes_argument && choice.argument.empty()) {
      return {{},
              "--host " + std::string(name) + ": needs " +
                  (entry.kind == HostKind::exec ? "a command" : "a class path") + " after the colon"};
    }
    return {std::move(choice), {}};
  }
  return {{}, "--host: unknown host '" + std::string(value) + "' (record, demo, none, exec:CMD or jni:CLASSPATH)"};
}

HostChannelResult make_host_channel(const HostChoice& choice, const engine::Clock& clock, const JniSettings& jni) {
  try {
    switch (choice.kind) {
      case HostKind::record:
        return {std::make_unique<RecordHost>(clock), {}};
      case HostKind::demo:
        return {std::make_unique<DemoHost>(clock), {}};
      case HostKind::none:
        return {std::make_unique<NoHost>(), {}};
      case HostKind::exec:
        return {std::make_unique<ExecHost>(choice.argument), {}};
      case HostKind::jni:
        return {std::make_unique<JniHost>(created_java_vm(choice.argument), jni), {}};
    }
  } catch (const std::runtime_error& error) {
    return {nullptr, std::string("--host: ") + error.what()};
  }
  return {nullptr, "--host: unknown host kind"};
}

HostChannelResult make_host_channel(std::string_view value, const engine::Clock& clock, const JniSettings& jni) {
  HostChoiceResult parsed = parse_host_choice(value);
  if (!parsed.error.empty()) {
    return {nullptr, std::move(parsed.error)};
  }
  return make_host_channel(parsed.choice, clock, jni);
}

}  // namespace platform
