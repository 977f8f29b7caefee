#include "src/pages/about_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<AboutView>("AboutView");
  return true;
}();

}  // namespace

void AboutView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
