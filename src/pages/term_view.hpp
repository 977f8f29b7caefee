// The terms pop-up: opens by itself at every start until it has been closed once; closing it, by its close
// control or the Back key, counts as acceptance and stores "Term" = true at the start of the closing. Its
// link passes "term" to the host. The layout gives the backdrop picture on the page root and the dialog
// panel as the root's first child.
//
// Errors: opening or closing a page without its backdrop or dialog panel throws std::logic_error; the host
// call throws engine::HostCallError when the host cannot take it.
#pragma once

#include "engine/scene/component.hpp"

class TermView : public engine::Component {
 public:
  /// The Back-key check while the page is open.
  void update() override;

  /// The pop-up opening: the dialog grows from nothing while the backdrop dims.
  void ShowView();
  /// The pop-up closing, and "Term" = true in the save store at once.
  void ClickBack();
  /// The host call "term" without arguments; the page stays open and nothing is stored.
  void ClickTerm();
};
