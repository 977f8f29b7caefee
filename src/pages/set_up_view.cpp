#include "src/pages/set_up_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<SetUpView>("SetUpView");
  return true;
}();

}  // namespace

void SetUpView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
