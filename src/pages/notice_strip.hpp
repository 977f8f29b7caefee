// The notice strip: one short line that slides in at the top of the screen, stays about 3 s and slides away,
// telling the user why something did not happen (a connection that failed, no VPN service, servers that did
// not load, a connection that takes long). It never takes a tap: what lies under it stays usable.
//
// Each notice's texts come from the layout, five languages on a NoticeText each, so a notice is localised as
// every label is; "{0}" in a text stands for the notice's value (the country code of a failed connection).
#pragma once

#include <optional>
#include <string_view>

#include "engine/scene/component.hpp"
#include "src/i18n/text_language.hpp"

namespace engine {
class Label;
}

/// What the strip can tell.
enum class Notice { not_connected, no_service, catalogue_failed, still_connecting };

/// The five texts of one notice; the node it sits on is never shown.
class NoticeText : public engine::Component, public Translations {};

class NoticeStrip : public engine::Component {
 public:
  // Set by the layout, every one of them.
  engine::Label* m_Text = nullptr;
  NoticeText* m_NotConnected = nullptr;
  NoticeText* m_NoService = nullptr;
  NoticeText* m_CatalogueFailed = nullptr;
  NoticeText* m_StillConnecting = nullptr;

  /// Shows `notice` in the system language (English where the language has no text), `value` in place of
  /// its braces. A notice shown while another is up replaces it and stays its full time.
  void Show(Notice notice, std::string_view value = {});

 private:
  /// Where the layout placed the strip: its place while shown.
  std::optional<float> shown_y_;
};
