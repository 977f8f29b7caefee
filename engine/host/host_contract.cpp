/*
 * Loads the host contract from JSON and answers lookups in it. A file passes through
 * read_host_contract to parse_host_contract, which lets the JSON reader fill the record and then
 * checks the rules that reader does not know. Each stage puts its own place in front of the fault,
 * so a refusal names the file, then the member.
 */
#include "engine/host/host_contract.hpp"

#include <algorithm>

#include "engine/core/bounded_file.hpp"
#include "engine/json/json_reader.hpp"

namespace engine {

// Both texts must match exactly, so a method listed as "(I)V" is not declared for "(J)V";
// overloads need an entry each.
bool HostContract::declares(std::string_view name, std::string_view signature) const {
  return std::any_of(methods.begin(), methods.end(),
                     [&](const HostMethod& method) { return method.name == name && method.signature == signature; });
}

// The same message name sent to another object is not expendable.
bool HostContract::is_expendable(const HostMessage& message) const {
  return message.object == receiver &&
         std::any_of(expendable.begin(), expendable.end(),
                     [&](const ExpendableMessage& entry) { return entry.message == message.message; });
}

Result<HostContract> parse_host_contract(std::string_view text) {
  Result<HostContract> read = read_json<HostContract>(text);
  if (!read) {
    return read;
  }
  // The reader accepts an object without this member and leaves the string empty, so this catches
  // a missing receiver as well as an empty one.
  if (read->receiver.empty()) {
    return failed(std::string("receiver: expected the name of the receiver object, got none"));
  }
  for (std::size_t i = 0; i < read->methods.size(); ++i) {
    const HostMethod& method = read->methods[i];
    const std::string at = "methods[" + std::to_string(i) + "].";
    if (method.name.empty()) {
      return failed(at + "name: expected a method name, got none");
    }
    // Only the two ends are compared: "([JI)V" passes, while "(I)I" is refused for its return
    // type.
    if (!method.signature.starts_with('(') || !method.signature.ends_with(")V")) {
      return failed(at + "signature: expected a void method's signature such as \"(I)V\", got \"" +
                    method.signature + "\"");
    }
  }
  for (std::size_t i = 0; i < read->expendable.size(); ++i) {
    if (read->expendable[i].message.empty()) {
      return failed("expendable[" + std::to_string(i) + "].message: expected a message name, got none");
    }
  }
  return read;
}

Result<HostContract> read_host_contract(const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  std::string text;
  try {
    text = read_bounded_file(path);
  } catch (const FileReadError& e) {
    return failed(file + ": " + e.what());
  }
  Result<HostContract> contract = parse_host_contract(text);
  if (!contract) {
    return failed(file + ": " + contract.error());
  }
  return contract;
}

}  // namespace engine
