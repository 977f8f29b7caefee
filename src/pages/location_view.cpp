#include "src/pages/location_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<LocationView>("LocationView");
  return true;
}();

}  // namespace

void LocationView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
