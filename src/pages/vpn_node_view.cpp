#include "src/pages/vpn_node_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<VpnNodeView>("VpnNodeView")
      .op("ShowView", &VpnNodeView::ShowView)
      .op("ClickBack", &VpnNodeView::ClickBack);
  return true;
}();

}  // namespace

