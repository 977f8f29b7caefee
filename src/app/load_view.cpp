#include "src/app/load_view.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/tween/tween.hpp"
#include "src/app/scene_manager.hpp"

namespace {

constexpr float kIconRestY = 400.0F;
constexpr double kIconMoveSeconds = 1.0;
constexpr double kNameFadeSeconds = 1.0;
constexpr double kHandOverSeconds = 5.0;

[[maybe_unused]] const bool kRegistered = [] {
  engine::Describe<LoadView>("LoadView").ref("m_AppName", &LoadView::m_AppName).ref("m_Icon", &LoadView::m_Icon);
  return true;
}();

}  // namespace


void LoadView::start() {
  engine::TweenRunner& tweens = engine::Engine::current().tweens();
  if (m_AppName != nullptr && m_Icon != nullptr) {
    engine::Label* name = m_AppName;
    const auto name_node = name->node().shared_from_this();
    const auto alpha = [name] { return name->alpha(); };
    const auto set_alpha = [name](float a) { name->set_alpha(a); };
    tweens.play(engine::tween::float_to(name_node, alpha, set_alpha, 0.0F, 0.0));

    const auto icon = m_Icon->shared_from_this();
    tweens.sequence(icon)
        .append(engine::tween::move_y_to(icon, kIconRestY, kIconMoveSeconds))
        .append(engine::tween::float_to(name_node, alpha, set_alpha, 1.0F, kNameFadeSeconds));
  } else {
    // A splash without its icon or name still hands over on time.
    engine::log_line(std::string("LoadView: ") + (m_AppName == nullptr ? "m_AppName" : "m_Icon") +
                     " is not set; the splash animation is skipped");
  }

  tweens.sequence(node().shared_from_this()).append_interval(kHandOverSeconds).append_callback([] {
    SceneManager::Instance().LoadScene("Main");
  });
}
