/*
 * Turns each advert or statistics request into one call on AndroidControl, choosing the host
 * method's name and the call form. No method here returns a result or touches m_AdInfo.
 */
#include "src/ads/ad_control.hpp"

#include <utility>

void AdControl::ShowIntAd(const std::string& id) { AndroidControl::Instance().CallAndroidFunc("showIntAd", id); }

void AdControl::ShowRwAd(const std::optional<std::string>& id, Callback complete, Callback close, Callback fail) {
  // The three callbacks share one type, so swapping two of them would still compile. They are
  // taken by value and moved on, which saves a copy.
  AndroidControl::Instance().CallAndroidFunc("showRwAd", id, std::move(complete), std::move(close), std::move(fail));
}

void AdControl::ShowSplash(const std::optional<std::string>& id) {
  AndroidControl::Instance().CallAndroidFunc("showSplash", id, Callback{}, Callback{});
}

void AdControl::ShowBanner(std::int32_t sPos) { AndroidControl::Instance().CallAndroidFunc("showBannerAd", sPos); }

void AdControl::HideBanner() {
  AndroidControl::Instance().CallAndroidFunc("hideBanner", std::nullopt, Callback{}, Callback{});
}

void AdControl::UMStatistics(const std::string& id, const std::optional<std::string>& num) {
  AndroidControl::Instance().CallAndroidOnEvent("UMOnEvent", id, num);
}

void AdControl::GetAdInfo(InfoCallback infoCallback) {
  AndroidControl::Instance().CallAndroidSdkInfo("SDKInfo", std::move(infoCallback));
}
