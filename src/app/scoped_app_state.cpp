#include "src/app/scoped_app_state.hpp"

#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/bridge/android_control.hpp"

namespace {

void Reset() {
  AndroidControl::Depose();
  AdControl::Depose();
  MainApp::m_this = nullptr;
}

}  // namespace

ScopedAppState::ScopedAppState() { Reset(); }

ScopedAppState::~ScopedAppState() { Reset(); }
