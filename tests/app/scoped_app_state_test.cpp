// The scoped reset of the app's single-instance state: what one run left behind (a platform handed in,
// stored callbacks, advert state, a published controller) is gone when a scope opens and again when it closes.
#include <gtest/gtest.h>

#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/app/scoped_app_state.hpp"
#include "src/bridge/android_control.hpp"

namespace {

// Leaves state in every reset singleton, as a finished run does.
void LeaveState(MainApp& controller) {
  AndroidControl::Instance().SetPlatform(RunningPlatform::desktop);
  AndroidControl::Instance().VpnCallback = [] {};
  AdControl::Instance().m_AdInfo->SDKInfo("from an earlier run");
  MainApp::m_this = &controller;
}

void ExpectFresh() {
  EXPECT_EQ(AndroidControl::Instance().Platform(), RunningPlatform::android);
  EXPECT_FALSE(AndroidControl::Instance().VpnCallback);
  EXPECT_EQ(AdControl::Instance().m_AdInfo->SDKInfo(), "");
  EXPECT_EQ(MainApp::m_this, nullptr);
}

TEST(ScopedAppState, OpensAndClosesOnTheStateOfAFreshProcess) {
  MainApp controller;
  LeaveState(controller);
  {
    const ScopedAppState scope;
    {
      SCOPED_TRACE("on opening");
      ExpectFresh();
    }
    LeaveState(controller);
  }
  SCOPED_TRACE("on closing");
  ExpectFresh();
}

}  // namespace
