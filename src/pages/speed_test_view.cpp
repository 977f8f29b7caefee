#include "src/pages/speed_test_view.hpp"

#include <stdexcept>

#include "engine/layout/component_types.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/main_app.hpp"
#include "src/pages/rate_text.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<SpeedTestView>("SpeedTestView")
      .op("ShowView", &SpeedTestView::ShowView)
      .op("ClickBack", &SpeedTestView::ClickBack)
      .ref("m_Download", &SpeedTestView::m_Download)
      .ref("m_Upload", &SpeedTestView::m_Upload);
  return true;
}();

}  // namespace


void SpeedTestView::RefreshSpeed() {
  if (m_Download == nullptr || m_Upload == nullptr) {
    throw std::logic_error("SpeedTestView's rate readouts are not set");
  }
  const MainApp& app = MainApp::Current();
  animate_rate(*m_Download, app.m_Download);
  animate_rate(*m_Upload, app.m_Upload);
}
