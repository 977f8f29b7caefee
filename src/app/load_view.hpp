// The splash scene's component: plays the app icon and name animation and hands over to the scene
// "Main" 5 s after it starts. Both fields are required of the splash layout.
#pragma once

#include "engine/scene/component.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/widgets.hpp"

class LoadView : public engine::Component {
 public:
  /// The app's name; hidden at the start, faded in once the icon has arrived.
  engine::Label* m_AppName = nullptr;
  /// The node showing the app icon; moved up to local y = 400.
  engine::Node* m_Icon = nullptr;

  void start() override;
};
