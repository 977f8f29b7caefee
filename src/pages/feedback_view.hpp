// The feedback pop-up: the user rates the app with one to five stars. Every opening starts at five; a star
// tap sets the rating and repaints the stars, the title and the praise button's text; praise closes the
// page and, for four or five stars only, passes "feedback" to the host. The close control and the Back key
// close it without a host call. The rating is not stored.
//
// A pop-up that is closing takes no more taps: a second praise during the 0.17 s shrink would otherwise
// send a second "feedback".
//
// Errors: opening or closing a page without its backdrop or dialog panel throws std::logic_error; the host
// call throws engine::HostCallError when the host cannot take it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/component.hpp"

namespace engine {
class Image;
class Label;
}  // namespace engine

class FeedbackView final : public engine::Component {
 public:
  /// Picture resources of a lit and an unlit star.
  static constexpr const char* kLitStar = "Texture/UI/xingxing_pingjia";
  static constexpr const char* kUnlitStar = "Texture/UI/xingxing_weipingjia";

  // Set by the page layout.
  engine::Label* m_Title = nullptr;
  engine::Label* m_PraiseButton = nullptr;
  /// The star images in star order; five expected, and only those given are painted.
  std::vector<engine::Image*> m_Star;
  /// The current rating: 0 until the first opening, then 1 to 5.
  std::int32_t m_StarNum = 0;

  /// The Back-key check while the page is open.
  void update() override;

  /// The pop-up opening, at five stars.
  void ShowView();
  /// Sets the rating to `index` + 1 (a 0-based star index) and repaints.
  void ClickStar(std::int32_t index);
  /// Repaints stars and texts from the rating; a rating outside 1 to 5 leaves both texts as they are.
  void RefreshView();
  /// Closes the page; at four or five stars also the host call "feedback".
  void ClickPraise();
  /// Closes the page without a host call.
  void ClickBack();

 private:
  /// From the start of a closing until the next opening.
  bool closing_ = false;
};
