// The JNI signature that a host call's arguments select, by which the JNI host finds the method and the
// other channels match a call against the host contract's parameter lists.
#pragma once

#include <span>
#include <string>

#include "engine/host/host_protocol.hpp"

namespace platform {

/// The JNI method signature of a void method taking `args`: "(Ljava/lang/String;I)V", "([JI)V", "()V".
std::string jni_signature(std::span<const engine::HostArg> args);

}  // namespace platform
