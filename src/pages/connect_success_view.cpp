/*
 * Fills the connected summary page from state that the app's controller holds. On opening, the
 * selected server's country code alone yields the code label, the flag and the localised name, and
 * both rate readouts go back to zero. Later rate changes arrive through RefreshSpeed, which reads
 * the controller again instead of taking values from its caller.
 */
#include "src/pages/connect_success_view.hpp"

#include <string>

#include "engine/layout/component_types.hpp"
#include "engine/ui/widgets.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/i18n/country_names.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/connection_timer.hpp"
#include "src/pages/page_presentation.hpp"
#include "src/pages/rate_text.hpp"

namespace {

// The rate 0 as a whole number; the home page writes "0.00kb/s" at the same moment.
constexpr const char* kZeroRate = "0kb/s";

}  // namespace

engine::ComponentType describe_connect_success_view() {
  return engine::Describe<ConnectSuccessView>("ConnectSuccessView")
      .ref("m_Country", &ConnectSuccessView::m_Country)
      .ref("m_CountryIcon", &ConnectSuccessView::m_CountryIcon)
      .ref("m_CountryName", &ConnectSuccessView::m_CountryName, engine::Presence::optional)
      .ref("m_Timer", &ConnectSuccessView::m_Timer, engine::Presence::optional)
      .ref("m_Time", &ConnectSuccessView::m_Time, engine::Presence::optional)
      .ref("m_Download", &ConnectSuccessView::m_Download)
      .ref("m_Upload", &ConnectSuccessView::m_Upload)
      .op("ClickBack", &ConnectSuccessView::ClickBack)
      .done();
}

void ConnectSuccessView::ShowView() {
  AdControl::Instance().ShowIntAd("connect_success");
  pages::slide_in(node());
  // An absent code becomes an empty text, so the country widgets are still rewritten and no
  // earlier server's country stays on the page.
  const std::string code = MainApp::Current().m_VpnData.c.value_or(std::string());
  m_Country->set_text(code);
  m_CountryIcon->set_picture(flag_picture(code));
  if (m_CountryName != nullptr) {
    m_CountryName->set_text(std::string(localised_country_name(code)));
  }
  m_Download->set_text(kZeroRate);
  m_Upload->set_text(kZeroRate);
}

// Both rate labels are dereferenced without a null test, which is why their descriptions above
// lack Presence::optional.
void ConnectSuccessView::RefreshSpeed() {
  const MainApp& app = MainApp::Current();
  animate_rate(*m_Download, app.m_Download);
  animate_rate(*m_Upload, app.m_Upload);
}
