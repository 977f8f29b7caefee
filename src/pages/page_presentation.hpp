// The shared mechanics of every page on the page stack: the slide-in and slide-out, the pop-up opening
// and closing (scale and dim) of the terms and feedback pages, the closing step that every page and the
// progress overlay end with, and the Back-key check. Page panels are children of one parent, whose
// last child is the topmost page.
#pragma once

#include <memory>

namespace engine {
class Component;
class Image;
class Node;
}  // namespace engine

namespace pages {

/// Slide distance on x and slide duration, in both directions.
inline constexpr float kSlideDistance = 1080.0F;
inline constexpr double kSlideSeconds = 0.25;

/// Ends the page's running slide where it stands, then activates the page root, makes it the last child,
/// places it at (1080, 0, 0) and moves it by -1080 on x over 0.25 s: an open page always rests at x = 0.
void slide_in(engine::Node& root);
/// Ends the page's running slide where it stands (a pending closing step never runs), then moves the
/// page by +1080 on x over 0.25 s and runs the closing step: only the latest close hides the page.
void slide_out(engine::Node& root);
/// Deactivates the page root and gives it the sibling index of the parent's child count minus 2.
void closing_step(engine::Node& root);

/// Pop-up opening: activate and move to the top, the dialog panel (the root's first child) to scale 0,
/// the backdrop (the image on the root) to alpha 0 at once; then the panel scales to 0.8 over 0.17 s and
/// to 0.75 over 0.1 s while the backdrop fades to 0.7 over 0.23 s.
void popup_open(engine::Node& root);
/// Pop-up closing: the panel scales to 0 over 0.17 s, then the closing step; the backdrop fades to 0 over
/// 0.23 s at the same moment.
void popup_close(engine::Node& root);

/// True when the Back key was released during this frame and `page` sits on the last child of its
/// parent (the topmost page); the page's per-frame step then calls its ClickBack.
bool back_pressed_on_top(const engine::Component& page);

}  // namespace pages
