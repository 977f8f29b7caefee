/*
 * Forwards each menu entry to the controller or the host and keeps no state of its own; opening,
 * closing and the Back key come from SlidingPage.
 */
#include "src/pages/set_up_view.hpp"

#include "engine/layout/component_types.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/bridge/android_control.hpp"

engine::ComponentType describe_set_up_view() {
  // ShowView and ClickBack are inherited, but they are registered here along with the menu's own
  // operations under this component's name.
  return engine::Describe<SetUpView>("SetUpView")
      .op("ShowView", &SetUpView::ShowView)
      .op("ClickBack", &SetUpView::ClickBack)
      .op("ClickPersonal", &SetUpView::ClickPersonal)
      .op("ClickFeedback", &SetUpView::ClickFeedback)
      .op("ClickShare", &SetUpView::ClickShare)
      .op("ClickFAQ", &SetUpView::ClickFAQ)
      .op("ClickAbout", &SetUpView::ClickAbout)
      .op("ClickProxy", &SetUpView::ClickProxy)
      .done();
}

void SetUpView::ClickPersonal() { MainApp::Current().ShowAccountView(); }

void SetUpView::ClickFeedback() { MainApp::Current().ShowFeedbackView(); }

void SetUpView::ClickShare() { AndroidControl::Instance().CallAndroidFunc("share"); }

void SetUpView::ClickFAQ() { MainApp::Current().ShowFAQView(); }

void SetUpView::ClickAbout() { MainApp::Current().ShowAboutView(); }

void SetUpView::ClickProxy() {}
