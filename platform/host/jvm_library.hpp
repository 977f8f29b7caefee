// The Java VM's shared library, loaded into the process only when a JNI host is made: a program run with
// any other host never maps it (several megabytes and milliseconds at start-up). Loaded once and kept for
// the life of the process, as a started VM cannot be unloaded.
#pragma once

#include <jni.h>

namespace platform {

/// The two invocation entry points the JNI host needs.
struct JvmEntryPoints {
  jint (*create_vm)(JavaVM** vm, void** env, void* args) = nullptr;
  jint (*created_vms)(JavaVM** vms, jsize size, jsize* count) = nullptr;
};

/// Loads the library on first use. Throws std::runtime_error naming the library and the loader's fault
/// when it cannot be loaded or lacks an entry point (every later call throws the same).
const JvmEntryPoints& jvm_library();

}  // namespace platform
