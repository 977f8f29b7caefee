#include "src/pages/term_view.hpp"

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "src/bridge/android_control.hpp"
#include "src/pages/page_presentation.hpp"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<TermView>("TermView").op("ClickBack", &TermView::ClickBack).op("ClickTerm", &TermView::ClickTerm);
  return true;
}();

}  // namespace

void TermView::update() {
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}

void TermView::ShowView() { pages::popup_open(node()); }

// Stored before the animation ends: an app closed during the shrink has accepted already.
void TermView::ClickBack() {
  pages::popup_close(node());
  engine::Engine::current().store().set_bool("Term", true);
}

void TermView::ClickTerm() { AndroidControl::Instance().CallAndroidFunc("term"); }
