// A page that slides in from the right when opened and out again on its back control or the Back key,
// with nothing of its own added to either: the pages whose content comes later start from it.
#pragma once

#include "engine/scene/component.hpp"

class SlidingPage : public engine::Component {
 public:
  /// Slides the page in over the pages below it.
  void ShowView();
  /// Slides the page out; the page below it is the topmost page again.
  void ClickBack();
  /// The Back-key check: a Back release while this page is topmost calls ClickBack.
  void update() override;
};
