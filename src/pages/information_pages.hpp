// The three information pages reached from the settings menu. Their texts and pictures are the layout's;
// they slide in and out like every sliding page and close on their back control and the Back key. The
// about page also leads to the terms pop-up.
//
// Errors: the terms page's opening throws engine::HostCallError when the host cannot take its banner request.
#pragma once

#include "src/pages/sliding_page.hpp"

class ValueTextLanguage;

/// What the account holds on this device (nothing: no sign-in, no profile).
class AccountView final : public SlidingPage {};

/// Questions and answers about the servers, the connection modes and privacy.
class FAQView final : public SlidingPage {};

/// The app's name, the version of the build and the way to the terms of use.
class AboutView final : public SlidingPage {
 public:
  /// The version line, set by the layout; every opening gives it the build's version.
  ValueTextLanguage* m_Version = nullptr;

  /// The slide-in, and the build's version on the version line.
  void ShowView();
  /// The terms pop-up opens over the about page; closing it stores the acceptance again.
  void ClickTerm();
};
