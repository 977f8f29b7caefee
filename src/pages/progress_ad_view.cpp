/*
 * Plays the overlay as a single sequence on its own node, built step by step in ShowView and ended
 * by CloseView.
 */
#include "src/pages/progress_ad_view.hpp"

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/register_components.hpp"
#include "src/pages/page_presentation.hpp"

namespace {

constexpr double kFillSeconds = 1.0;
constexpr double kSwitchedRestSeconds = 0.5;

}  // namespace

engine::ComponentType describe_progress_ad_view() {
  return engine::Describe<ProgressAdView>("ProgressAdView")
      .ref("m_Fill", &ProgressAdView::m_Fill)
      .ref("m_Content", &ProgressAdView::m_Content)
      .done();
}

void ProgressAdView::ShowView(std::int32_t mode) {
  engine::Image* bar = m_Fill;
  engine::Label* label = m_Content;
  bar->set_fill_amount(0.0F);
  node().set_active(true);
  // As the last child, the overlay also keeps the pages beneath it from passing the topmost test
  // for the Back key.
  node().set_as_last_sibling();

  const bool switching = mode != 0;
  label->set_text(switching ? "Switching" : "Loading");
  engine::Sequence& run = engine::Engine::current().tweens().sequence(node());
  run.append(engine::tween::fill_to(*bar, 1.0F, kFillSeconds));
  // Steps run in the order appended: loading closes at 1.0 s, while switching changes the label at
  // 1.0 s and closes at 1.5 s.
  if (switching) {
    run.append_callback([label] { label->set_text("Switch successfully"); }).append_interval(kSwitchedRestSeconds);
  }
  run.append_callback([this] { CloseView(); });
}

void ProgressAdView::CloseView() { pages::closing_step(node()); }
