// The progress overlay shown on top for a moment before some interstitial adverts: a bar that fills over
// 1 s and a label. It runs a fixed-time animation, waits for nothing and reports nothing; the callers ask
// for their advert at the moment it closes (1.0 s after opening in the loading mode, 1.5 s in the
// switching mode). It has no back operation: the Back key does nothing while it is on top.
#pragma once

#include <cstdint>

#include "engine/scene/component.hpp"

namespace engine {
class Image;
class Label;
}  // namespace engine

class ProgressAdView : public engine::Component {
 public:
  // Both set by the page layout.
  /// The bar; its fill amount is the progress.
  engine::Image* m_Fill = nullptr;
  /// The overlay's text.
  engine::Label* m_Content = nullptr;

  /// Opens the overlay with the bar empty. `mode` 0, loading: "Loading", the bar fills over 1 s, then the
  /// overlay closes. Any other value, switching: "Switching", the bar fills over 1 s, "Switch successfully",
  /// and the overlay closes 0.5 s later. An earlier animation still running runs on to its own end.
  void ShowView(std::int32_t mode);
  /// Hides the overlay and puts it one place below the last of its siblings (the closing step).
  void CloseView();
};
