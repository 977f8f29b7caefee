/*
 * Describes the AboutView component and its two operations once, as a side effect of static
 * initialisation.
 */
#include "src/pages/about_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<AboutView>("AboutView")
      .op("ShowView", &AboutView::ShowView)
      .op("ClickBack", &AboutView::ClickBack);
  return true;
}();

}  // namespace

