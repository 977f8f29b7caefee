/*
 * Runs the splash scene as two independent tween sequences, one for the animation and one that
 * waits and then loads the next scene, so changing the animation's length does not move the
 * hand-over.
 */
#include "src/app/load_view.hpp"

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/tween/tween.hpp"
#include "src/app/register_components.hpp"
#include "src/app/scene_manager.hpp"

namespace {

constexpr float kIconRestY = 400.0F;
constexpr double kIconMoveSeconds = 1.0;
constexpr double kNameFadeSeconds = 1.0;
constexpr double kHandOverSeconds = 5.0;

}  // namespace

engine::ComponentType describe_load_view() {
  return engine::Describe<LoadView>("LoadView").ref("m_AppName", &LoadView::m_AppName).ref("m_Icon", &LoadView::m_Icon).done();
}

void LoadView::start() {
  engine::TweenRunner& tweens = engine::Engine::current().tweens();
  engine::Label& name = *m_AppName;
  engine::Node& icon = *m_Icon;
  tweens.play(engine::tween::fade(name, 0.0F, 0.0));
  // The icon arrives after 1 s and the name is fully visible after 2 s, which leaves 3 s before
  // the hand-over at 5 s.
  tweens.sequence(icon)
      .append(engine::tween::move_y_to(icon, kIconRestY, kIconMoveSeconds))
      .append(engine::tween::fade(name, 1.0F, kNameFadeSeconds));

  tweens.sequence(node()).append_interval(kHandOverSeconds).append_callback([] {
    SceneManager::Instance().LoadScene("Main");
  });
}
