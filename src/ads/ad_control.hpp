// The one place where pages ask for adverts and could report statistics: each operation names a host
// method and picks the bridge's call form; results come back only through the callbacks stored in the
// bridge. Errors are the bridge's: a host call that cannot be delivered throws engine::HostCallError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "src/ads/ad_model.hpp"
#include "src/app/singleton.hpp"
#include "src/bridge/android_control.hpp"

class AdControl : public Util::Singleton<AdControl> {
 public:
  /// The advert state record, created once with the facade and never replaced.
  std::unique_ptr<AdModel> m_AdInfo;

  /// "showIntAd" with the placement id (form 2).
  void ShowIntAd(const std::string& id);
  /// "showRwAd" (form 5): `id`, or nothing when it is empty or absent; stores the three callbacks.
  void ShowRwAd(const std::optional<std::string>& id, Callback complete, Callback close, Callback fail);
  /// "showSplash" (form 4): `id`, or nothing when empty or absent; empties the completion and error callbacks.
  void ShowSplash(const std::optional<std::string>& id);
  /// "showBannerAd" with the banner position code (form 3); the app always passes 0.
  void ShowBanner(std::int32_t sPos);
  /// "hideBanner" with no arguments (form 4); empties the completion and error callbacks.
  void HideBanner();
  /// "UMOnEvent" (form 8): the event id, then `num` unless it is absent or empty.
  void UMStatistics(const std::string& id, const std::optional<std::string>& num);
  /// "SDKInfo" (form 9): stores `infoCallback` for the host's "GetSdkInfo" answer.
  void GetAdInfo(InfoCallback infoCallback);

 protected:
  void Init() override { m_AdInfo = std::make_unique<AdModel>(); }

 private:
  friend class Util::Singleton<AdControl>;
  AdControl() = default;
};
