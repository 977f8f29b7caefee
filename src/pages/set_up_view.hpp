// The settings menu: a sliding page that leads to the account, FAQ and about pages and the feedback pop-up,
// each opened through the controller over the menu, and passes "share" to the host while it stays open.
//
// Errors: the host call "share" and the banner request of every opening throw engine::HostCallError when
// the host cannot take them (after the page has been shown).
#pragma once

#include "src/pages/sliding_page.hpp"

class SetUpView final : public SlidingPage {
 public:
  /// The account page slides in over the menu.
  void ClickPersonal();
  /// The feedback pop-up opens over the menu.
  void ClickFeedback();
  /// The host call "share" without arguments; the menu stays open.
  void ClickShare();
  /// The FAQ page slides in over the menu.
  void ClickFAQ();
  /// The about page slides in over the menu.
  void ClickAbout();
  /// Does nothing: there is no proxy setting, and the menu's layout shows no entry for it.
  void ClickProxy();
};
