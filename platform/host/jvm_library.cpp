#include "platform/host/jvm_library.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

JvmEntryPoints load() {
  // The library found at build time; its own dependencies (libjava and the rest) lie beside it.
  const char* const path = VPNUI_JVM_LIBRARY;
  void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load the Java VM library ") + path + ": " + (why ? why : "unknown"));
  }
  JvmEntryPoints entry;
  entry.create_vm = reinterpret_cast<decltype(entry.create_vm)>(dlsym(library, "JNI_CreateJavaVM"));
  entry.created_vms = reinterpret_cast<decltype(entry.created_vms)>(dlsym(library, "JNI_GetCreatedJavaVMs"));
  if (entry.create_vm == nullptr || entry.created_vms == nullptr) {
    throw std::runtime_error(std::string("the Java VM library ") + path + " lacks the JNI invocation entry points");
  }
  return entry;
}

}  // namespace

const JvmEntryPoints& jvm_library() {
  // A throwing initialiser is tried again on the next call, which then throws the same fault.
  static const JvmEntryPoints entry = load();
  return entry;
}

}  // namespace platform
