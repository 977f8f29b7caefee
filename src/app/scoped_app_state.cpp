/*
 * Runs the same reset on construction and on destruction, so neither earlier state nor this run's
 * leftovers reach the next start of the app.
 */
#include "src/app/scoped_app_state.hpp"

#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/bridge/android_control.hpp"
#include "src/i18n/language_manager.hpp"
#include "src/ui/ui_manager.hpp"

namespace {

void Reset() {
  AndroidControl::Depose();
  AdControl::Depose();
  LanguageManager::Depose();
  UIManager::Depose();
  MainApp::m_this = nullptr;
}

}  // namespace

ScopedAppState::ScopedAppState() { Reset(); }

ScopedAppState::~ScopedAppState() { Reset(); }
