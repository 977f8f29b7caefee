/*
 * Describes the three information pages to the component registry and adds what only the about
 * page does. The account and FAQ pages share one helper for their operations.
 */
#include "src/pages/information_pages.hpp"

#include "engine/layout/component_types.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/i18n/text_language.hpp"

namespace {

// Page::ShowView and Page::ClickBack also resolve to members inherited from SlidingPage, so a page
// with an empty class body can be described here.
template <class Page>
engine::Describe<Page>& with_slide_ops(engine::Describe<Page>& describe) {
  return describe.op("ShowView", &Page::ShowView).op("ClickBack", &Page::ClickBack);
}

}  // namespace

void describe_information_pages(engine::ComponentTypes& types) {
  engine::Describe<AccountView> account("AccountView");
  types.add(with_slide_ops(account).done());
  engine::Describe<FAQView> faq("FAQView");
  types.add(with_slide_ops(faq).done());
  engine::Describe<AboutView> about("AboutView");
  about.op("ShowView", &AboutView::ShowView).op("ClickBack", &AboutView::ClickBack);
  types.add(about.ref("m_Version", &AboutView::m_Version).op("ClickTerm", &AboutView::ClickTerm).done());
}

void AboutView::ShowView() {
  SlidingPage::ShowView();
  m_Version->SetValue(VPNUI_VERSION);
}

void AboutView::ClickTerm() { MainApp::Current().ShowTermView(); }
