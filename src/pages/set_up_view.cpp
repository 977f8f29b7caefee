#include "src/pages/set_up_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<SetUpView>("SetUpView")
      .op("ShowView", &SetUpView::ShowView)
      .op("ClickBack", &SetUpView::ClickBack);
  return true;
}();

}  // namespace

