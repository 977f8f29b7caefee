#include "src/pages/speed_test_view.hpp"

#include "engine/layout/component_types.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/pages/rate_text.hpp"

engine::ComponentType describe_speed_test_view() {
  return engine::Describe<SpeedTestView>("SpeedTestView")
      .op("ShowView", &SpeedTestView::ShowView)
      .op("ClickBack", &SpeedTestView::ClickBack)
      .ref("m_Download", &SpeedTestView::m_Download)
      .ref("m_Upload", &SpeedTestView::m_Upload)
      .done();
}

void SpeedTestView::RefreshSpeed() {
  const MainApp& app = MainApp::Current();
  animate_rate(*m_Download, app.m_Download);
  animate_rate(*m_Upload, app.m_Upload);
}
