#include "src/pages/term_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<TermView>("TermView");
  return true;
}();

}  // namespace

void TermView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
