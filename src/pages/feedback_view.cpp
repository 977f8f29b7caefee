#include "src/pages/feedback_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<FeedbackView>("FeedbackView");
  return true;
}();

}  // namespace

void FeedbackView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
