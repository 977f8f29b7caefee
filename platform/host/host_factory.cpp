/*
 * Parses a host choice from text and builds the matching channel. Parsing checks only the form of
 * the value; problems in starting a host show up when the channel is made, where a
 * std::runtime_error from a constructor becomes an error result.
 */
#include "platform/host/host_factory.hpp"

#include <array>
#include <stdexcept>

#include "platform/host/demo_host.hpp"
#include "platform/host/exec_host.hpp"
#include "platform/host/jni_host.hpp"
#include "platform/host/no_host.hpp"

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

engine::Result<HostChoice> parse_host_choice(std::string_view value) {
  // Only the first colon separates, so "jni:a.jar:b.jar" keeps "a.jar:b.jar" as its argument.
  const std::size_t colon = value.find(':');
  const std::string_view name = value.substr(0, colon);
  for (const HostName& entry : kHostNames) {
    // The colon must be present exactly when the entry takes an argument. Both "demo:x" and a bare
    // "exec" therefore end in the unknown host error, while "exec:" matches and gets the more
    // precise message below.
    if (entry.name != name || entry.takes_argument != (colon != std::string_view::npos)) {
      continue;
    }
    // Without a colon, colon + 1 would wrap round to 0 and "demo" would become its own argument,
    // hence the test.
    HostChoice choice{entry.kind, std::string(entry.takes_argument ? value.substr(colon + 1) : std::string_view())};
    if (entry.takes_argument && choice.argument.empty()) {
      return engine::failed("--host " + std::string(name) + ": needs " +
                            (entry.kind == HostKind::exec ? "a command" : "a class path") + " after the colon");
    }
    return choice;
  }
  return engine::failed("--host: unknown host '" + std::string(value) +
                        "' (record, demo, none, exec:CMD or jni:CLASSPATH)");
}

engine::Result<MadeHost> make_host_channel(const HostChoice& choice, const engine::Clock& clock,
                                           const engine::HostContract& contract, const JniSettings& jni) {
  try {
    switch (choice.kind) {
      case HostKind::record: {
        auto record = std::make_unique<RecordHost>(clock);
        // The plain pointer is taken before ownership moves into the channel. It stays valid for
        // as long as that channel lives and must not be deleted.
        RecordHost* kept = record.get();
        return MadeHost{std::move(record), kept};
      }
      case HostKind::demo: {
        auto demo = std::make_unique<DemoHost>(clock, contract);
        DemoHost* kept = demo.get();
        return MadeHost{std::move(demo), nullptr, kept};
      }
      case HostKind::none:
        return MadeHost{std::make_unique<NoHost>()};
      case HostKind::exec:
        return MadeHost{std::make_unique<ExecHost>(choice.argument)};
      case HostKind::jni:
        return MadeHost{std::make_unique<JniHost>(
            created_java_vm(choice.argument), jni,
            [contract](const engine::HostMessage& message) { return contract.is_expendable(message); })};
    }
  } catch (const std::runtime_error& error) {
    return engine::failed(std::string("--host: ") + error.what());
  }
  // Reached only when the kind is none of the listed enumerators.
  return engine::failed(std::string("--host: unknown host kind"));
}

engine::Result<MadeHost> make_host_channel(std::string_view value, const engine::Clock& clock,
                                           const engine::HostContract& contract, const JniSettings& jni) {
  engine::Result<HostChoice> choice = parse_host_choice(value);
  if (!choice) {
    return engine::failed(choice.error());
  }
  return make_host_channel(*choice, clock, contract, jni);
}

}  // namespace platform
