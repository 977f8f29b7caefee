/*
 * Sends named calls to the Android host and keeps the callbacks that belong to them. The call
 * forms that take callbacks store them first and then send if the platform is Android; the
 * notification methods run whatever is stored when they are called. Each kind of callback has one
 * slot, so a newer call replaces the callback of one still pending. Off Android nothing is sent,
 * though some forms run a callback at once so that the flow goes on.
 */
#include "src/bridge/android_control.hpp"

#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/runtime/engine.hpp"
#include "src/ads/ad_control.hpp"

namespace {

constexpr std::string_view kSucceeded = "AndroidControl call succ";
constexpr std::string_view kFailed = "AndroidControl call Fail";

// Absent and empty text both lead to a host call with no arguments, not to one with an empty
// string.
std::vector<engine::HostArg> TextRule(const std::optional<std::string>& text) {
  if (!text || text->empty()) {
    return {};
  }
  return {*text};
}

// A copy runs, so that a callback which stores a new one through a call form does not destroy itself
// while it runs.
template <class F, class... Args>
void RunStored(const F& stored, Args&&... args) {
  if (stored) {
    F running = stored;
    running(std::forward<Args>(args)...);
  }
}

}  // namespace

void AndroidControl::Send(std::string_view funcName, std::vector<engine::HostArg> args) {
  try {
    engine::Engine::current().host().call(funcName, args);
  } catch (const engine::HostUnreachableError&) {
    // The stored callback hears of the missing host first; the rethrow then lets the caller see
    // that its call failed.
    RunStored(NoHostCallback);
    throw;
  }
}

void AndroidControl::CallAndroidFunc(std::string_view funcName) {
  if (OnAndroid()) {
    Send(funcName, {});
  }
}

void AndroidControl::CallAndroidFunc(std::string_view funcName, const std::string& para) {
  if (OnAndroid()) {
    Send(funcName, {para});
  }
}

void AndroidControl::CallAndroidFunc(std::string_view funcName, std::int32_t para) {
  if (OnAndroid()) {
    Send(funcName, {para});
  }
}

void AndroidControl::CallAndroidFunc(std::string_view funcName, const std::optional<std::string>& para,
                                     Callback complete, Callback error) {
  // Both callbacks are stored before the send, so that an answer arriving while the host call
  // still runs finds this call's callbacks and not the previous ones.
  AdCompleteCallback = std::move(complete);
  AdErrorCallback = std::move(error);
  if (OnAndroid()) {
    Send(funcName, TextRule(para));
  } else if (Platform() != RunningPlatform::ios) {
    // With no host to answer, the call counts as completed at once; on iOS neither callback is run
    // from here.
    CompleteCallback();
  }
}

void AndroidControl::CallAndroidFunc(std::string_view funcName, const std::optional<std::string>& para,
                                     Callback complete, Callback close, Callback error) {
  // Only the close callback is stored here; the shorter form does the rest. Off Android its
  // immediate completion does not run the close callback.
  AdCloseCallback = std::move(close);
  CallAndroidFunc(funcName, para, std::move(complete), std::move(error));
}

void AndroidControl::CallAndroidFunc(std::string_view funcName, const std::optional<std::string>& para,
                                     Callback ready) {
  // Clears the error callback of an earlier call, so that a later error does not run it; a stored
  // complete callback stays in place.
  AdErrorCallback = nullptr;
  AdReadyCallback = std::move(ready);
  if (OnAndroid()) {
    Send(funcName, TextRule(para));
  }
}

void AndroidControl::CallVpnAndroidFunc(std::string_view funcName, const std::optional<std::string>& para,
                                        Callback callback) {
  VpnCallback = std::move(callback);
  if (OnAndroid()) {
    Send(funcName, TextRule(para));
    return;
  }
  // Only the desktop reports the missing host, but the connect callback below runs on every
  // platform other than Android, after that report.
  if (Platform() == RunningPlatform::desktop) {
    RunStored(NoHostCallback);
  }
  ConnectCallback();
}

void AndroidControl::CallAndroidOnEvent(std::string_view funcName, const std::string& para,
                                        const std::optional<std::string>& parb) {
  if (!OnAndroid()) {
    return;
  }
  // An empty second text is dropped like an absent one, so the host receives either one argument
  // or two.
  if (parb && !parb->empty()) {
    Send(funcName, {para, *parb});
  } else {
    Send(funcName, {para});
  }
}

void AndroidControl::CallAndroidSdkInfo(std::string_view funcName, InfoCallback infoCallback) {
  SdkInfoCallback = std::move(infoCallback);
  if (OnAndroid()) {
    Send(funcName, {});
  }
}

void AndroidControl::CallAndroidStartMissionFunc(std::string_view funcName, const std::string& para) {
  if (OnAndroid()) {
    Send(funcName, {para});
  }
}

void AndroidControl::CallAndroidEndMissionFunc(std::string_view funcName, const std::string& para, bool isWin,
                                               const std::string& failPara) {
  if (OnAndroid()) {
    Send(funcName, {para, isWin, failPara});
  }
}

void AndroidControl::CallAndroidUseToolsFunc(std::string_view funcName, const std::string& para) {
  if (OnAndroid()) {
    Send(funcName, {para});
  }
}

void AndroidControl::PlayShock(std::int32_t val) {
  if (OnAndroid()) {
    // The value is widened to 64 bits inside the list while -1 goes as a 32-bit integer: a `val`
    // of 50 sends the list 0, 50 and then -1.
    Send("StartShock", {std::vector<std::int64_t>{0, static_cast<std::int64_t>(val)}, std::int32_t{-1}});
  }
}

void AndroidControl::CompleteCallback() {
  engine::log_line(kSucceeded);
  RunStored(AdCompleteCallback);
}

void AndroidControl::SkipCallback() {
  engine::log_warning(kFailed);
  RunStored(AdSkipCallback);
}

void AndroidControl::ErrorCallback() {
  engine::log_warning(kFailed);
  RunStored(AdErrorCallback);
}

void AndroidControl::CloseCallback() { RunStored(AdCloseCallback); }

void AndroidControl::ReadyCallback() { RunStored(AdReadyCallback); }

void AndroidControl::ConnectCallback() {
  engine::log_line(kSucceeded);
  RunStored(VpnCallback);
}

void AndroidControl::GetSdkInfoCallback(const std::string& info) {
  // Without a stored callback the text is dropped altogether, and the ad info is not updated
  // either.
  if (!SdkInfoCallback) {
    return;
  }
  // The ad info takes the text before the callback runs, so the callback can rely on that step
  // being done.
  AdControl::Instance().m_AdInfo->SDKInfo(info);
  RunStored(SdkInfoCallback, info);
}
