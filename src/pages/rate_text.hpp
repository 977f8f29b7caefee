// The rate readouts shared by the home, summary and speed test pages: a rate in kilobytes per second
// written with two decimals and "kb/s" (12.5 shows as "12.50kb/s"), reached by a 1 s text tween.
#pragma once

#include <string>

namespace engine {
class Label;
}

/// `rate` with exactly two decimals, rounded to nearest, no grouping ("F2").
std::string f2_text(float rate);
/// f2_text(rate) followed by "kb/s".
std::string rate_text(float rate);
/// Starts a 1 s text tween of `label` from its current text to rate_text(rate); the tween is not kept.
void animate_rate(engine::Label& label, float rate);
