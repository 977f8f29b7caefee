/*
 * Describes the FAQView component and its two operations once, as a side effect of static
 * initialisation.
 */
#include "src/pages/faq_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<FAQView>("FAQView")
      .op("ShowView", &FAQView::ShowView)
      .op("ClickBack", &FAQView::ClickBack);
  return true;
}();

}  // namespace

