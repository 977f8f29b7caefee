#include "src/pages/faq_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<FAQView>("FAQView");
  return true;
}();

}  // namespace

void FAQView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
