// The host activity reached in-process through JNI (`--host jni:CLASSPATH`, and the phone). Every call looks
// the activity up anew (the player class's static field), selects the void method by its name and the JNI
// signature of the arguments sent, and calls it; nothing is cached. Messages come back through the native
// method `send(String object, String message, String payload)` of a Java class, which Java may call from any
// thread: they are queued (a bounded backlog: past it the oldest expendable messages go first), the wait
// descriptor (an eventfd) is signalled, and `poll` hands them over on the main thread, whatever object they
// name (the engine's delivery judges them); a null payload is an empty text.
//
// Implemented: creating the VM in this process (`created_java_vm`). Missing: attaching to a VM that a phone's
// activity already runs; `JniHost` takes any `JavaVM*`, so that is a matter of passing the running VM (and, on a
// phone, of the player class being reachable by FindClass from the calling thread).
#pragma once

#include <jni.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/host/host_backlog.hpp"
#include "engine/host/host_channel.hpp"
#include "platform/host/jni_settings.hpp"

namespace platform {

/// The Java VM this process started with `class_path`: started on the first use, the same VM afterwards (a
/// process can start only one). Throws std::runtime_error when it cannot start, or when it already runs with
/// another class path or was started by someone else.
JavaVM* created_java_vm(const std::string& class_path);

namespace detail {
struct JniInbox;
}

class JniHost final : public engine::HostChannel {
 public:
  /// Works in `vm` and registers the message entry point on `settings.messages_class`; `expendable` names
  /// the waiting messages that go first when too many wait (none when empty). Throws std::runtime_error
  /// when that class or its `send` method is missing, or while another JniHost exists.
  JniHost(JavaVM* vm, JniSettings settings, engine::HostBacklog::Expendable expendable = {});
  /// Messages that Java sends after this are logged and dropped. The VM keeps running.
  ~JniHost() override;
  JniHost(const JniHost&) = delete;
  JniHost& operator=(const JniHost&) = delete;

  /// Throws `HostCallError` (after one log line naming the fault) when the player class, its field or the
  /// activity is missing, when the activity has no void method of that name and signature, or when the
  /// method throws (the Java exception is cleared; its toString is in the line).
  void call(std::string_view method, std::span<const engine::HostArg> args) override;
  /// Appends the messages queued since the last poll, in the order Java sent them.
  void poll(double now, std::vector<engine::HostMessage>& out) override;
  /// The Java VM's default locale (java.util.Locale.getDefault().toString()), read at every call; nothing,
  /// after one log line, when it cannot be read.
  std::optional<std::string> locale() const override;
  /// An eventfd that is readable while messages wait.
  int wait_fd() const override;

 private:
  JNIEnv* env() const;

  JavaVM* vm_;
  JniSettings settings_;
  std::unique_ptr<detail::JniInbox> inbox_;
};

}  // namespace platform
