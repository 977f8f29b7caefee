// The account page. Its content comes with its own component work; for now opening it puts its panel on
// top of the page stack.
#pragma once

#include "engine/scene/component.hpp"

class AccountView : public engine::Component {
 public:
  /// Opens the page: activates its panel and makes it the last of its siblings, the topmost page.
  void ShowView();
};
