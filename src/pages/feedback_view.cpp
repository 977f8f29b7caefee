/*
 * Runs the rating pop-up around two pieces of state, the rating and a closing flag. Opening resets
 * both and repaints; a star tap changes the rating and repaints from it. Praise goes through the
 * same closing path as the back control, then decides on the host call from the rating, which
 * closing leaves untouched.
 */
#include "src/pages/feedback_view.hpp"

#include <array>
#include <cstddef>

#include "engine/layout/component_types.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/register_components.hpp"
#include "src/bridge/android_control.hpp"
#include "src/pages/page_presentation.hpp"

namespace {

struct RatingTexts {
  const char* title;
  const char* praise;
};

// Indexed by the rating minus one.
constexpr std::array<RatingTexts, 5> kTexts{{
    {"One star", "One-star-praise"},
    {"Two star", "Two-star-praise"},
    {"Three star", "Three-star-praise"},
    {"Four star", "Four-star-praise"},
    {"Five star", "Five-star-praise"},
}};

constexpr std::int32_t kOpeningRating = 5;
// Ratings from this one up send the praise on to the host.
constexpr std::int32_t kPraisedRating = 4;

}  // namespace

engine::ComponentType describe_feedback_view() {
  return engine::Describe<FeedbackView>("FeedbackView")
      .ref("m_Title", &FeedbackView::m_Title)
      .ref("m_PraiseButton", &FeedbackView::m_PraiseButton)
      .refs("m_Star", &FeedbackView::m_Star)
      .readout<std::int32_t>("m_StarNum", [](const FeedbackView& page) { return page.m_StarNum; })
      .op("ClickStar", &FeedbackView::ClickStar)
      .op("ClickPraise", &FeedbackView::ClickPraise)
      .op("ClickBack", &FeedbackView::ClickBack)
      .done();
}

void FeedbackView::update() {
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}

void FeedbackView::ShowView() {
  pages::popup_open(node());
  closing_ = false;
  m_StarNum = kOpeningRating;
  RefreshView();
}

void FeedbackView::ClickStar(std::int32_t index) {
  if (closing_) {
    return;
  }
  // Index 2 gives rating 3: RefreshView then lights images 0, 1 and 2 and takes the texts from
  // kTexts[2].
  m_StarNum = index + 1;
  RefreshView();
}

void FeedbackView::RefreshView() {
  for (std::size_t i = 0; i < m_Star.size(); ++i) {
    m_Star[i]->set_picture(static_cast<std::int32_t>(i) < m_StarNum ? kLitStar : kUnlitStar);
  }
  // ClickStar does not limit its index, so this test keeps the table access in range. A rating of
  // 8 would light every star and leave the texts alone.
  if (m_StarNum < 1 || m_StarNum > static_cast<std::int32_t>(kTexts.size())) {
    return;
  }
  const RatingTexts& texts = kTexts[static_cast<std::size_t>(m_StarNum - 1)];
  m_Title->set_text(texts.title);
  m_PraiseButton->set_text(texts.praise);
}

void FeedbackView::ClickPraise() {
  if (closing_) {
    return;
  }
  // Closing comes first: it sets closing_, so a further tap returns early, and the page is already
  // on its way out if the host call throws.
  ClickBack();
  if (m_StarNum >= kPraisedRating) {
    AndroidControl::Instance().CallAndroidFunc("feedback");
  }
}

void FeedbackView::ClickBack() {
  if (closing_) {
    return;
  }
  closing_ = true;
  pages::popup_close(node());
}
