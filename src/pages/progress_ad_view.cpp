#include "src/pages/progress_ad_view.hpp"

#include <stdexcept>

#include "engine/layout/component_types.hpp"
#include "engine/ui/widgets.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<ProgressAdView>("ProgressAdView")
      .ref("m_Fill", &ProgressAdView::m_Fill)
      .ref("m_Content", &ProgressAdView::m_Content);
  return true;
}();

}  // namespace

void ProgressAdView::ShowView(std::int32_t mode) {
  if (m_Fill == nullptr || m_Content == nullptr) {
    throw std::logic_error("ProgressAdView's m_Fill and m_Content must be set");
  }
  m_Fill->set_fill_amount(0.0F);
  node().set_active(true);
  node().set_as_last_sibling();
  m_Content->set_text(mode != 0 ? "Switching" : "Loading");
}
