/*
 * Visits each argument's held type in order and appends its JNI code; a string followed by a bool
 * gives "(Ljava/lang/String;Z)V".
 */
#include "platform/host/jni_signature.hpp"

#include <type_traits>

namespace platform {

std::string jni_signature(std::span<const engine::HostArg> args) {
  std::string signature = "(";
  for (const engine::HostArg& arg : args) {
    std::visit(
        [&signature](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            signature += "Ljava/lang/String;";
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            signature += 'I';
          } else if constexpr (std::is_same_v<T, bool>) {
            signature += 'Z';
          } else {
            // Every alternative other than the three above lands here, so a type newly added to
            // the variant would compile and be described as a long array.
            signature += "[J";
          }
        },
        arg);
  }
  return signature + ")V";
}

}  // namespace platform
