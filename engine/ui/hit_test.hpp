// Taps as a finger makes them: the topmost tap target under a point decides which button, if any, gets
// the tap (the engine's input step, engine/runtime/ui_input.hpp, turns presses and releases into clicks).
#pragma once

#include "engine/scene/math.hpp"

namespace engine {

class Button;
class GestureWidget;
class SceneTree;

/// The button a tap at `design_point` goes to, or nullptr. Nodes are tried in reverse draw order (the
/// last root's last descendant first; a parent after its children), only those active in the hierarchy.
/// The first node whose rectangle holds the point and that is a tap target (it has a Button, a gesture
/// widget such as a ScrollView or a MapView, or an Image that blocks taps) decides: the tap goes to the Button on it or on its nearest ancestor, else
/// to nothing (a page background stops taps from reaching the page below). Below a scroll view only what
/// lies inside its viewport can be hit.
Button* hit_test(const SceneTree& tree, Vec2 design_point);

/// What a press at a point reaches: the button as hit_test finds it and the gesture widget the deciding
/// node lies in (a scroll view's own viewport, or a map, decides a press on it), each or both absent.
struct Hit {
  Button* button = nullptr;
  GestureWidget* gesture = nullptr;
};
Hit hit_at(const SceneTree& tree, Vec2 design_point);

}  // namespace engine
