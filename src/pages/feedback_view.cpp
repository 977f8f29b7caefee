#include "src/pages/feedback_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<FeedbackView>("FeedbackView")
      .op("ShowView", &FeedbackView::ShowView)
      .op("ClickBack", &FeedbackView::ClickBack);
  return true;
}();

}  // namespace

