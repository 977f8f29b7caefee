// What the app and its native host agree on, as data the app supplies (the program reads it from the
// app's assets and hands it to the host channels): the root object the host addresses its messages to,
// and every method the host declares for the app's calls, once per parameter list.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/host/host_protocol.hpp"
#include "engine/json/json_record.hpp"

namespace engine {

/// One method of the host with one parameter list.
struct HostMethod {
  std::string name;
  /// The parameter list as a JNI signature of a void method: "(Ljava/lang/String;I)V", "([JI)V", "()V".
  std::string signature;

  static constexpr auto json_fields() {
    return std::tuple{json_field("name", &HostMethod::name, json_string_only),
                      json_field("signature", &HostMethod::signature, json_string_only)};
  }
};

/// A message to the receiver that the next one of its name supersedes (a traffic report): when more
/// messages wait than a backlog holds, these go first.
struct ExpendableMessage {
  std::string message;

  static constexpr auto json_fields() {
    return std::tuple{json_field("message", &ExpendableMessage::message, json_string_only)};
  }
};

struct HostContract {
  /// The root object that receives the host's messages.
  std::string receiver;
  std::vector<HostMethod> methods;
  std::vector<ExpendableMessage> expendable;

  static constexpr auto json_fields() {
    return std::tuple{json_field("receiver", &HostContract::receiver, json_string_only),
                      json_field("methods", &HostContract::methods),
                      json_field("expendable", &HostContract::expendable)};
  }

  /// True when the host declares `name` with exactly `signature`.
  bool declares(std::string_view name, std::string_view signature) const;
  /// True for a message to the receiver whose name the contract lists as expendable.
  bool is_expendable(const HostMessage& message) const;
};

/// Reads a contract from its JSON text:
///   {"receiver":"...","methods":[{"name":"...","signature":"(...)V"}],"expendable":[{"message":"..."}]}
/// The receiver and every name must be non-empty and every signature that of a void method; a refusal is
/// one line naming the member and the fault ("methods[2].signature: expected a void method's signature").
Result<HostContract> parse_host_contract(std::string_view text);

/// `parse_host_contract` of the file at `path`; the refusal starts with the file's name.
Result<HostContract> read_host_contract(const std::filesystem::path& path);

}  // namespace engine
