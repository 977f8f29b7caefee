#include "src/pages/account_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<AccountView>("AccountView");
  return true;
}();

}  // namespace

void AccountView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
