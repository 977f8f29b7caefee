/*
 * Describes the AccountView component and its two operations once, as a side effect of static
 * initialisation.
 */
#include "src/pages/account_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<AccountView>("AccountView")
      .op("ShowView", &AccountView::ShowView)
      .op("ClickBack", &AccountView::ClickBack);
  return true;
}();

}  // namespace

