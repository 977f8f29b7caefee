#include "src/pages/vpn_node_view.hpp"

#include "engine/layout/component_types.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<VpnNodeView>("VpnNodeView");
  return true;
}();

}  // namespace

void VpnNodeView::ShowView() {
  node().set_active(true);
  node().set_as_last_sibling();
}
