// The progress overlay shown for a moment before some interstitial adverts. For now opening resets the
// bar, puts the overlay on top of its siblings and writes its label; the timed animation comes with its
// own component work.
#pragma once

#include <cstdint>

#include "engine/scene/component.hpp"

namespace engine {
class Image;
class Label;
}  // namespace engine

class ProgressAdView : public engine::Component {
 public:
  /// The bar; its fill amount is the progress.
  engine::Image* m_Fill = nullptr;
  /// The overlay's text.
  engine::Label* m_Content = nullptr;

  /// Opens the overlay: `mode` 0 is the loading mode ("Loading"), any other value the switching mode
  /// ("Switching"). Throws std::logic_error when a field is not set.
  void ShowView(std::int32_t mode);
};
