#include "src/pages/main_view.hpp"

#include <stdexcept>

#include "engine/layout/component_types.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/main_app.hpp"
#include "src/pages/rate_text.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<MainView>("MainView")
      .ref("m_Download", &MainView::m_Download)
      .ref("m_Upload", &MainView::m_Upload)
      .value("m_ConnectState", &MainView::m_ConnectState);
  return true;
}();

}  // namespace

void MainView::RefreshView() {}

void MainView::RefreshState(std::int32_t state) { m_ConnectState = static_cast<ConnectState>(state); }

void MainView::RefreshSpeed() {
  if (m_Download == nullptr || m_Upload == nullptr) {
    throw std::logic_error("MainView's rate readouts are not set");
  }
  const MainApp& app = MainApp::Current();
  animate_rate(*m_Download, app.m_Download);
  animate_rate(*m_Upload, app.m_Upload);
}
