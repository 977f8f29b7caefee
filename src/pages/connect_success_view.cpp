#include "src/pages/connect_success_view.hpp"

#include <stdexcept>
#include <string>

#include "engine/layout/component_types.hpp"
#include "engine/ui/widgets.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/page_presentation.hpp"
#include "src/pages/rate_text.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<ConnectSuccessView>("ConnectSuccessView")
      .ref("m_Country", &ConnectSuccessView::m_Country)
      .ref("m_CountryIcon", &ConnectSuccessView::m_CountryIcon)
      .ref("m_Time", &ConnectSuccessView::m_Time)
      .ref("m_Download", &ConnectSuccessView::m_Download)
      .ref("m_Upload", &ConnectSuccessView::m_Upload)
      .op("ClickBack", &ConnectSuccessView::ClickBack);
  return true;
}();

// The rate 0 as a whole number; the home page writes "0.00kb/s" at the same moment.
constexpr const char* kZeroRate = "0kb/s";

template <class Widget>
Widget& Need(Widget* widget, const char* field) {
  if (widget == nullptr) {
    throw std::logic_error(std::string("ConnectSuccessView.") + field + " is not set");
  }
  return *widget;
}

}  // namespace

void ConnectSuccessView::update() {
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}

void ConnectSuccessView::ShowView() {
  AdControl::Instance().ShowIntAd("connect_success");
  pages::slide_in(node());
  const std::string code = MainApp::Current().m_VpnData.c.value_or(std::string());
  Need(m_Country, "m_Country").set_text(code);
  Need(m_CountryIcon, "m_CountryIcon").set_picture(flag_picture(code));
  Need(m_Download, "m_Download").set_text(kZeroRate);
  Need(m_Upload, "m_Upload").set_text(kZeroRate);
}

void ConnectSuccessView::RefreshSpeed() {
  const MainApp& app = MainApp::Current();
  animate_rate(Need(m_Download, "m_Download"), app.m_Download);
  animate_rate(Need(m_Upload, "m_Upload"), app.m_Upload);
}

void ConnectSuccessView::ClickBack() { pages::slide_out(node()); }
