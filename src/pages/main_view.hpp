// The home page, always open at the bottom of the page stack. For now it keeps the connection state the
// host reports and animates its rate readouts; the rest of the page comes with its own component work.
#pragma once

#include <cstdint>

#include "engine/scene/component.hpp"

namespace engine {
class Label;
}

/// The connection state; the host's state numbers use the same values. Any other reported number is kept.
enum class ConnectState : std::int32_t { NO_CONNECT = 0, CONNECTING = 1, CONNECTED = 2 };

class MainView : public engine::Component {
 public:
  engine::Label* m_Download = nullptr;
  engine::Label* m_Upload = nullptr;
  /// The state the host reported last.
  ConnectState m_ConnectState = ConnectState::NO_CONNECT;

  /// Shows the selected server's country; nothing to show on this page yet.
  void RefreshView();
  /// Takes the page to the reported state (stored as it is, also outside 0 to 2).
  void RefreshState(std::int32_t state);
  /// Animates both readouts to the controller's latest rates. Throws std::logic_error when a readout is not set.
  void RefreshSpeed();
};
