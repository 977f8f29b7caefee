#include "src/pages/rate_text.hpp"

#include <charconv>

#include "engine/runtime/engine.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"

namespace {

constexpr double kRateTweenSeconds = 1.0;

}  // namespace

// Locale-free, so that a decimal comma of the user's locale never reaches a readout.
std::string f2_text(float rate) {
  char buffer[64];  // the largest float in fixed notation with two decimals needs 43 characters
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(rate), std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

std::string rate_text(float rate) { return f2_text(rate) + "kb/s"; }

void animate_rate(engine::Label& label, float rate) {
  engine::Engine::current().tweens().play(engine::tween::text_to(label, rate_text(rate), kRateTweenSeconds));
}
