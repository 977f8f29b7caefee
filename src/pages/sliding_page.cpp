/*
 * Hands both slides to the shared page functions, passing its own node as root.
 */
#include "src/pages/sliding_page.hpp"

#include "src/pages/page_presentation.hpp"

void SlidingPage::ShowView() { pages::slide_in(node()); }

void SlidingPage::ClickBack() { pages::slide_out(node()); }

void SlidingPage::update() {
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}
