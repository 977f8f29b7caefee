/*
 * Turns a notice kind into a localised line and plays it as one slide-in, wait and slide-out
 * sequence. Show picks the texts, fills in the value, then takes over the strip from any notice
 * still running. The resting height, read once at the first call, is the base for both ends of the
 * slide.
 */
#include "src/pages/notice_strip.hpp"

#include <string>

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/register_components.hpp"
#include "src/i18n/language_manager.hpp"

namespace {

constexpr double kSlideSeconds = 0.25;
constexpr double kShownSeconds = 3.0;
// Far enough above its place that the strip starts and ends outside the 1920-unit-high screen.
constexpr float kSlideDistance = 300.0F;

const std::string& Chosen(const Translations& texts) {
  const std::string* chosen = texts.choose(LanguageManager::Instance().getLanguage());
  return chosen != nullptr && !chosen->empty() ? *chosen : texts.m_EnglishTxt;
}

}  // namespace

void describe_notice_strip(engine::ComponentTypes& types) {
  engine::Describe<NoticeText> text("NoticeText");
  types.add(text.value<std::string>("m_ChineseTxt", &NoticeText::m_ChineseTxt)
                .value<std::string>("m_EnglishTxt", &NoticeText::m_EnglishTxt)
                .value<std::string>("m_EstonianTxt", &NoticeText::m_EstonianTxt)
                .value<std::string>("m_FrenchTxt", &NoticeText::m_FrenchTxt)
                .value<std::string>("m_GermanTxt", &NoticeText::m_GermanTxt)
                .done());
  types.add(engine::Describe<NoticeStrip>("NoticeStrip")
                .ref("m_Text", &NoticeStrip::m_Text)
                .ref("m_NotConnected", &NoticeStrip::m_NotConnected)
                .ref("m_NoService", &NoticeStrip::m_NoService)
                .ref("m_CatalogueFailed", &NoticeStrip::m_CatalogueFailed)
                .ref("m_StillConnecting", &NoticeStrip::m_StillConnecting)
                .done());
}

void NoticeStrip::Show(Notice notice, std::string_view value) {
  const NoticeText* texts = nullptr;
  // A new Notice value needs its own case here, because texts is dereferenced right after the
  // switch.
  switch (notice) {
    case Notice::not_connected:
      texts = m_NotConnected;
      break;
    case Notice::no_service:
      texts = m_NoService;
      break;
    case Notice::catalogue_failed:
      texts = m_CatalogueFailed;
      break;
    case Notice::still_connecting:
      texts = m_StillConnecting;
      break;
  }
  const std::string& chosen = Chosen(*texts);
  // When the substitution gives no result, the text is shown as it stands.
  m_Text->set_text(substitute_value(chosen, value).value_or(chosen));

  engine::Node& strip = node();
  engine::TweenRunner& tweens = engine::Engine::current().tweens();
  // Without this, a notice shown 2 s after another would be carried off by the older sequence,
  // which starts sliding out at 3.25 s.
  tweens.kill(strip);
  // Read before the first move. Later the strip may be mid-slide or 300 units up, and reading it
  // then would shift its place.
  if (!shown_y_) {
    shown_y_ = strip.position().y;
  }
  const float shown = *shown_y_;
  const float hidden = shown + kSlideDistance;
  // Only a hidden strip is put at the start point; a visible one moves on from where it is,
  // without a jump.
  if (!strip.active_self()) {
    engine::Vec3 start = strip.position();
    start.y = hidden;
    strip.set_position(start);
    strip.set_active(true);
  }
  tweens.sequence(strip)
      .append(engine::tween::move_y_to(strip, shown, kSlideSeconds))
      .append_interval(kShownSeconds)
      .append(engine::tween::move_y_to(strip, hidden, kSlideSeconds))
      .append_callback([&strip] { strip.set_active(false); });
}
