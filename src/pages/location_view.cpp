#include "src/pages/location_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<LocationView>("LocationView")
      .op("ShowView", &LocationView::ShowView)
      .op("ClickBack", &LocationView::ClickBack);
  return true;
}();

}  // namespace

