// The front end's only way into the host activity: every host call goes out through one of the call forms
// below, and the host's later answers come back, through the event receiver, as the relays that run the
// callbacks the forms stored. Host calls are made only on Android; elsewhere a form does nothing or
// completes at once, so that the flows run in a desktop build.
//
// Errors: a host call that cannot be delivered throws engine::HostCallError out of the form that made it
// (the bridge lets it pass, after running `NoHostCallback` when no host is there at all); the callbacks the
// form stored before the call stay stored. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host/host_protocol.hpp"
#include "src/app/singleton.hpp"

/// A stored callback without arguments.
using Callback = std::function<void()>;
/// A stored callback with one text argument.
using InfoCallback = std::function<void(const std::string& info)>;

/// The platform the app runs on, as the bridge tests it before every host call.
enum class RunningPlatform { android, ios, desktop };

class AndroidControl : public Util::Singleton<AndroidControl> {
 public:
  /// Sets the platform the call forms test: the program hands in desktop for `--host none` and Android for
  /// every other host; tests pick iOS to cover its rows. Android until set, and again on a new instance.
  void SetPlatform(RunningPlatform platform) { m_Platform = platform; }
  RunningPlatform Platform() const { return m_Platform; }

  // Stored callbacks, each empty at first; written only by the call forms, run by the relays.
  Callback AdCompleteCallback;
  Callback AdSkipCallback;
  Callback AdCloseCallback;
  Callback AdErrorCallback;
  Callback AdReadyCallback;
  Callback VpnCallback;
  InfoCallback SdkInfoCallback;
  /// Run when a host call finds no host to take it (the host has gone, or none was set) and when the desktop
  /// build, which has no host, is asked to connect; set by the app controller, empty at first.
  Callback NoHostCallback;

  // Call forms. "Text rule": a text that is absent or empty sends no argument, any other text is sent alone.
  /// Form 1: the method with no arguments.
  void CallAndroidFunc(std::string_view funcName);
  /// Form 2: `para` as one text, also when it is empty.
  void CallAndroidFunc(std::string_view funcName, const std::string& para);
  /// Form 3: `para` as one 32-bit integer.
  void CallAndroidFunc(std::string_view funcName, std::int32_t para);
  /// Form 4: stores `complete` and `error`; text rule. Off Android: nothing on iOS, else `CompleteCallback` at once.
  void CallAndroidFunc(std::string_view funcName, const std::optional<std::string>& para, Callback complete,
                       Callback error);
  /// Form 5: stores `complete`, `close` and `error`; text rule. Off Android as form 4.
  void CallAndroidFunc(std::string_view funcName, const std::optional<std::string>& para, Callback complete,
                       Callback close, Callback error);
  /// Form 6: empties `AdErrorCallback`, stores `ready`; text rule. Off Android nothing.
  void CallAndroidFunc(std::string_view funcName, const std::optional<std::string>& para, Callback ready);
  /// Form 7: stores `callback`; text rule. Off Android (iOS included) `ConnectCallback` at once, on the desktop
  /// after `NoHostCallback`.
  void CallVpnAndroidFunc(std::string_view funcName, const std::optional<std::string>& para, Callback callback);
  /// Form 8: `para` alone when `parb` is absent or empty, else `para` then `parb`.
  void CallAndroidOnEvent(std::string_view funcName, const std::string& para, const std::optional<std::string>& parb);
  /// Form 9: stores `infoCallback`; no arguments.
  void CallAndroidSdkInfo(std::string_view funcName, InfoCallback infoCallback);

  // Forms that no part of the app calls; each sends its arguments as they are, and nothing off Android.
  void CallAndroidStartMissionFunc(std::string_view funcName, const std::string& para);
  void CallAndroidEndMissionFunc(std::string_view funcName, const std::string& para, bool isWin,
                                 const std::string& failPara);
  void CallAndroidUseToolsFunc(std::string_view funcName, const std::string& para);
  /// "StartShock" with the 64-bit array {0, val} and the integer -1; like the other forms, nothing off Android
  /// (the desktop build has no host to take it).
  void PlayShock(std::int32_t val);

  // Relays, run when the host reports (and by forms 4, 5 and 7 off Android). Each runs the callback
  // stored at the moment of the report; a callback that stores a new one through a form is safe.
  /// Logs "AndroidControl call succ", then runs `AdCompleteCallback` if set.
  void CompleteCallback();
  /// Logs "AndroidControl call Fail", then runs `AdSkipCallback` if set.
  void SkipCallback();
  /// Logs "AndroidControl call Fail", then runs `AdErrorCallback` if set.
  void ErrorCallback();
  /// Runs `AdCloseCallback` if set.
  void CloseCallback();
  /// Runs `AdReadyCallback` if set.
  void ReadyCallback();
  /// Logs "AndroidControl call succ", then runs `VpnCallback` if set.
  void ConnectCallback();
  /// If `SdkInfoCallback` is set: writes `info` into the ad facade's SDKInfo, then runs it with `info`.
  void GetSdkInfoCallback(const std::string& info);

 private:
  friend class Util::Singleton<AndroidControl>;
  AndroidControl() = default;

  bool OnAndroid() const { return m_Platform == RunningPlatform::android; }
  void Send(std::string_view funcName, std::vector<engine::HostArg> args);

  RunningPlatform m_Platform = RunningPlatform::android;
};
