/*
 * Connects the program to Java through JNI in both directions. Outgoing calls look up the current
 * activity and the method matching the argument types, then invoke it on the calling thread.
 * Incoming messages arrive in a native function on whichever Java thread sends them, wait in a
 * locked inbox and are collected by poll; an eventfd tells a waiting loop that something is there.
 * The VM must exist before a channel is built, and one channel at a time can own the process-wide
 * inbox pointer.
 */
#include "platform/host/jni_host.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/host/host_backlog.hpp"
#include "platform/host/jni_signature.hpp"
#include "platform/host/jvm_library.hpp"
#include "platform/host/utf16.hpp"

namespace platform {

namespace detail {

// Messages from Java wait here for the main thread; guarded by `g_inbox_mutex` below.
struct JniInbox {
  explicit JniInbox(engine::HostBacklog::Expendable expendable) { messages.set_expendable(std::move(expendable)); }
  int event_fd = -1;
  engine::HostBacklog messages;
};

}  // namespace detail

namespace {

// The native `send` has no way to carry a pointer, so the live channel's inbox is process-wide.
std::mutex g_inbox_mutex;
// Points into the live JniHost, which owns the inbox; null while no channel is open. Reading it
// and using what it points to must happen under one hold of the mutex.
detail::JniInbox* g_inbox = nullptr;

// Reads UTF-16 units and converts them here, because JNI's own UTF functions give modified UTF-8,
// which encodes NUL and characters beyond U+FFFF differently. `text` must not be null.
std::string java_text(JNIEnv* env, jstring text) {
  const jsize length = env->GetStringLength(text);
  std::u16string units(static_cast<std::size_t>(length), u'\0');
  env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
  return utf16_to_utf8(units);
}

// Returns null with a Java exception pending when the VM has no memory for the string; an empty
// text gives an empty Java string, not null.
jstring new_java_text(JNIEnv* env, const std::string& text) {
  const std::u16string units = utf8_to_utf16(text);
  return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// Clears the pending exception and describes it by its toString.
std::string take_exception(JNIEnv* env) {
  const jthrowable thrown = env->ExceptionOccurred();
  // The exception is cleared before the lookups below, as most JNI functions must not be called
  // while one is pending. The reference in `thrown` stays usable.
  env->ExceptionClear();
  if (thrown == nullptr) {
    return "no Java exception";
  }
  const jclass object = env->FindClass("java/lang/Object");
  const jmethodID to_string = object ? env->GetMethodID(object, "toString", "()Ljava/lang/String;") : nullptr;
  const auto text = to_string ? static_cast<jstring>(env->CallObjectMethod(thrown, to_string)) : nullptr;
  // toString can itself throw, so that second exception is cleared too and a fixed text is
  // returned.
  if (env->ExceptionCheck() || text == nullptr) {
    env->ExceptionClear();
    return "a Java exception that cannot be described";
  }
  return java_text(env, text);
}

// Used for error texts only, so a failed lookup yields a neutral phrase instead of another error.
// No exception may be pending on entry.
std::string class_name(JNIEnv* env, jclass type) {
  const jclass class_class = env->FindClass("java/lang/Class");
  const jmethodID get_name = class_class ? env->GetMethodID(class_class, "getName", "()Ljava/lang/String;") : nullptr;
  const auto name = get_name ? static_cast<jstring>(env->CallObjectMethod(type, get_name)) : nullptr;
  if (env->ExceptionCheck() || name == nullptr) {
    env->ExceptionClear();
    return "its class";
  }
  return java_text(env, name);
}

// FindClass wants slashes and modified UTF-8: "a.b.C" becomes "a/b/C".
std::string jni_class_name(const std::string& dotted) {
  std::string name = to_modified_utf8(dotted);
  std::replace(name.begin(), name.end(), '.', '/');
  return name;
}

// The fault is logged before the throw, so it is on record even where the exception is swallowed,
// as in JniHost::locale.
[[noreturn]] void fail(const std::string& fault) {
  engine::log_warning("JNI host: " + fault);
  throw engine::HostCallError("JNI host: " + fault);
}

// Every local reference made during a call is released when the call ends, whichever way it ends.
class LocalFrame {
 public:
  LocalFrame(JNIEnv* env, jint capacity) : env_(env) {
    // Throwing from the constructor means the destructor does not run, so a failed push is never
    // followed by a pop.
    if (env_->PushLocalFrame(capacity) != 0) {
      fail("no room for local references: " + take_exception(env_));
    }
  }
  // A thread attached from native code has no return to Java that would free its local references,
  // so without this pop they would pile up with each call.
  ~LocalFrame() { env_->PopLocalFrame(nullptr); }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* env_;
};

void JNICALL send_host_message(JNIEnv* env, jclass, jstring object, jstring message, jstring payload) {
  if (object == nullptr || message == nullptr) {
    engine::log_warning("JNI host: message with a null object or message name dropped");
    return;
  }
  // The texts are converted before the lock is taken, which keeps the locked part short. A null
  // payload becomes an empty string.
  engine::HostMessage sent{java_text(env, object), java_text(env, message),
                           payload ? java_text(env, payload) : std::string()};
  {
    // The lock is held through both the push and the signal. The channel's destructor needs the
    // same lock to clear the pointer, so the inbox and its descriptor cannot vanish in between.
    std::lock_guard lock(g_inbox_mutex);
    if (g_inbox != nullptr) {
      g_inbox->messages.push(std::move(sent));
      // An eventfd takes exactly eight bytes and adds them to its counter. A write refused because
      // the counter is full can be ignored, since the descriptor is then readable anyway.
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(g_inbox->event_fd, &one, sizeof one);
      return;
    }
  }
  engine::log_warning("JNI host: message " + engine::excerpt(sent.message) + " dropped: no host channel is open");
}

// The class path is kept with the VM because it is fixed at start: a later request can share the
// VM only if it names the same path.
struct CreatedVm {
  std::mutex mutex;
  JavaVM* vm = nullptr;
  std::string class_path;
};

CreatedVm& created_vm() {
  static CreatedVm created;
  return created;
}

}  // namespace

JavaVM* created_java_vm(const std::string& class_path) {
  CreatedVm& created = created_vm();
  std::lock_guard lock(created.mutex);
  if (created.vm != nullptr) {
    if (created.class_path != class_path) {
      throw std::runtime_error("the Java VM already runs with the class path '" + created.class_path + "'");
    }
    return created.vm;
  }
  const JvmEntryPoints& jvm = jvm_library();
  JavaVM* existing = nullptr;
  jsize count = 0;
  // A buffer of one is enough, as the question is only whether some VM exists. Its class path
  // would be unknown, so it is refused, not adopted.
  if (jvm.created_vms(&existing, 1, &count) == JNI_OK && count > 0) {
    throw std::runtime_error("a Java VM started elsewhere already runs in this process");
  }
  std::string class_path_option = "-Djava.class.path=" + class_path;
  // -Xrs leaves SIGINT, SIGTERM, SIGHUP and SIGQUIT to the program instead of Java's shutdown handling.
  std::string reduce_signals = "-Xrs";
  // The options point into the two strings above, which must therefore live until create_vm
  // returns.
  JavaVMOption options[] = {{class_path_option.data(), nullptr}, {reduce_signals.data(), nullptr}};
  JavaVMInitArgs init{};
  init.version = JNI_VERSION_1_8;
  init.nOptions = static_cast<jint>(std::size(options));
  init.options = options;
  // An option the VM does not know makes the start fail instead of being silently dropped.
  init.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  const jint result = jvm.create_vm(&vm, reinterpret_cast<void**>(&env), &init);
  if (result != JNI_OK) {
    throw std::runtime_error("cannot start the Java VM (JNI error " + std::to_string(result) + ")");
  }
  // Recorded only after a successful start, so a failed attempt leaves no VM behind for later
  // callers to pick up.
  created.vm = vm;
  created.class_path = class_path;
  return vm;
}

JniHost::JniHost(JavaVM* vm, JniSettings settings, engine::HostBacklog::Expendable expendable)
    : vm_(vm), settings_(std::move(settings)), inbox_(std::make_unique<detail::JniInbox>(std::move(expendable))) {
  // Non-blocking, because poll reads the descriptor even when nothing has been signalled.
  inbox_->event_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inbox_->event_fd < 0) {
    throw std::runtime_error(std::string("JNI host: eventfd: ") + std::strerror(errno));
  }
  {
    std::lock_guard lock(g_inbox_mutex);
    if (g_inbox != nullptr) {
      ::close(inbox_->event_fd);
      throw std::runtime_error("JNI host: another JNI host channel is open");
    }
    // The inbox is published before `send` is registered below, so the first message Java sends
    // already has a place to go.
    g_inbox = inbox_.get();
  }
  try {
    JNIEnv* env = this->env();
    LocalFrame frame(env, 4);
    const jclass messages = env->FindClass(jni_class_name(settings_.messages_class).c_str());
    if (messages == nullptr) {
      throw std::runtime_error("JNI host: message class " + settings_.messages_class + " not found (" +
                               take_exception(env) + "): the class path needs it and the player class " +
                               settings_.player_class + ", as vpnui-host.jar holds them");
    }
    char name[] = "send";
    char signature[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
    const JNINativeMethod entry{name, signature, reinterpret_cast<void*>(&send_host_message)};
    // Binds the Java method to send_host_message by name and signature. The binding outlives this
    // channel, which is why the function has to cope with a null inbox.
    if (env->RegisterNatives(messages, &entry, 1) != JNI_OK) {
      throw std::runtime_error("JNI host: cannot register " + settings_.messages_class +
                               ".send(String, String, String) (" + take_exception(env) + ")");
    }
  } catch (...) {
    {
      // The destructor does not run when a constructor throws, so its work is done here. The
      // pointer is cleared before the descriptor is closed; otherwise a sender could write to a
      // closed or reused descriptor.
      std::lock_guard lock(g_inbox_mutex);
      g_inbox = nullptr;
    }
    ::close(inbox_->event_fd);
    throw;
  }
}

JniHost::~JniHost() {
  {
    // Once this lock is released no sender can reach the inbox, so closing the descriptor and
    // freeing the inbox can follow without it.
    std::lock_guard lock(g_inbox_mutex);
    g_inbox = nullptr;
  }
  ::close(inbox_->event_fd);
}

int JniHost::wait_fd() const { return inbox_->event_fd; }

// The JVM's default locale is the phone's, as the activity sees it.
std::optional<std::string> JniHost::locale() const {
  try {
    JNIEnv* env = this->env();
    LocalFrame frame(env, 8);
    const jclass locale_class = env->FindClass("java/util/Locale");
    const jmethodID get_default =
        locale_class ? env->GetStaticMethodID(locale_class, "getDefault", "()Ljava/util/Locale;") : nullptr;
    // Each step runs only if the one before gave a result, so a failure falls through to the
    // single check below with its exception still pending.
    const jmethodID to_string = locale_class ? env->GetMethodID(locale_class, "toString", "()Ljava/lang/String;") : nullptr;
    const jobject locale = get_default ? env->CallStaticObjectMethod(locale_class, get_default) : nullptr;
    const auto name = locale && to_string ? static_cast<jstring>(env->CallObjectMethod(locale, to_string)) : nullptr;
    if (env->ExceptionCheck() || name == nullptr) {
      engine::log_warning("JNI host: the default locale cannot be read (" + take_exception(env) + ")");
      return std::nullopt;
    }
    return java_text(env, name);
  } catch (const engine::HostCallError&) {
    // The fault was already logged by fail; the caller just gets no locale.
    return std::nullopt;
  }
}

// A JNIEnv is valid only on its own thread, so it is asked for each time and not stored. A thread
// unknown to the VM is attached as a daemon, which does not hold up the VM's shutdown.
JNIEnv* JniHost::env() const {
  JNIEnv* env = nullptr;
  const jint state = vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
  if (state == JNI_EDETACHED) {
    if (vm_->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
      fail("cannot attach this thread to the Java VM");
    }
  } else if (state != JNI_OK) {
    fail("the Java VM does not offer JNI 1.8 (error " + std::to_string(state) + ")");
  }
  return env;
}

void JniHost::call(std::string_view method, std::span<const engine::HostArg> args) {
  JNIEnv* env = this->env();
  const std::string signature = jni_signature(args);
  const std::string call = std::string(method) + signature;
  // Each argument can add one local reference, and the 16 leave room for the lookups and error
  // texts: three arguments ask for 19.
  LocalFrame frame(env, static_cast<jint>(16 + args.size()));

  const jclass player = env->FindClass(jni_class_name(settings_.player_class).c_str());
  if (player == nullptr) {
    fail("player class " + settings_.player_class + " not found (" + take_exception(env) + ")");
  }
  const jfieldID field =
      env->GetStaticFieldID(player, to_modified_utf8(settings_.activity_field).c_str(), "Ljava/lang/Object;");
  if (field == nullptr) {
    fail("static field " + settings_.activity_field + " (java.lang.Object) of " + settings_.player_class +
         " not found (" + take_exception(env) + ")");
  }
  // The field is read on every call, so a replaced activity is picked up by the next one.
  const jobject activity = env->GetStaticObjectField(player, field);
  if (activity == nullptr) {
    fail(settings_.player_class + "." + settings_.activity_field + " is null: there is no current activity");
  }
  // The object's runtime class is searched, since the field's declared type, Object, has none of
  // the host's methods.
  const jclass activity_class = env->GetObjectClass(activity);
  const jmethodID target = env->GetMethodID(activity_class, to_modified_utf8(method).c_str(), signature.c_str());
  if (target == nullptr) {
    // The exception has to be taken first, because class_name makes JNI calls of its own.
    const std::string thrown = take_exception(env);
    fail("host method " + call + " not found on " + class_name(env, activity_class) + " (" + thrown + ")");
  }

  // The member filled in each jvalue must agree with the code jni_signature wrote for that type: l
  // for strings and arrays, i for int, z for boolean. JNI does not check this.
  std::vector<jvalue> values(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            values[i].l = new_java_text(env, value);
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            values[i].i = value;
          } else if constexpr (std::is_same_v<T, bool>) {
            values[i].z = value ? JNI_TRUE : JNI_FALSE;
          } else {
            const jlongArray array = env->NewLongArray(static_cast<jsize>(value.size()));
            if (array != nullptr) {
              static_assert(sizeof(jlong) == sizeof(std::int64_t));
              env->SetLongArrayRegion(array, 0, static_cast<jsize>(value.size()),
                                      reinterpret_cast<const jlong*>(value.data()));
            }
            values[i].l = array;
          }
        },
        args[i]);
    // Checked after each argument, so that the next object is not created while an out-of-memory
    // exception is pending.
    if (env->ExceptionCheck()) {
      fail("cannot pass the arguments of " + call + " (" + take_exception(env) + ")");
    }
  }
  env->CallVoidMethodA(activity, target, values.data());
  // A Java exception does not unwind C++ code. It stays pending on the thread until take_exception
  // clears it, and would upset the next JNI call.
  if (env->ExceptionCheck()) {
    fail("host method " + call + " threw " + take_exception(env));
  }
}

void JniHost::poll(double now, std::vector<engine::HostMessage>& out) {
  {
    // The descriptor is reset under the lock that senders queue and signal under, so a message sent
    // during the drain can neither be taken without its signal nor leave a signal with an empty inbox.
    std::lock_guard lock(g_inbox_mutex);
    std::uint64_t signalled = 0;
    // Reading sets the counter back to zero however many messages were signalled. With none
    // waiting the read fails at once, which does no harm.
    [[maybe_unused]] const ssize_t got = ::read(inbox_->event_fd, &signalled, sizeof signalled);
    inbox_->messages.take(inbox_->messages.size(), out);
    inbox_->messages.log_drops(now, "JNI host");
  }
}

}  // namespace platform
