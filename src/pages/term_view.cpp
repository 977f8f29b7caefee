/*
 * Opens and closes the page through the shared pop-up helpers, with the Back key routed into
 * ClickBack so that both ways out store the flag.
 */
#include "src/pages/term_view.hpp"

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "src/app/register_components.hpp"
#include "src/bridge/android_control.hpp"
#include "src/pages/page_presentation.hpp"

engine::ComponentType describe_term_view() {
  return engine::Describe<TermView>("TermView").op("ClickBack", &TermView::ClickBack).op("ClickTerm", &TermView::ClickTerm).done();
}

void TermView::update() {
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}

void TermView::ShowView() { pages::popup_open(node()); }

// Stored before the animation ends: an app closed during the shrink has accepted already.
void TermView::ClickBack() {
  // Comes first so that a close that throws, for a missing backdrop or panel, stores no
  // acceptance.
  pages::popup_close(node());
  engine::Engine::current().store().set_bool("Term", true);
}

void TermView::ClickTerm() { AndroidControl::Instance().CallAndroidFunc("term"); }
