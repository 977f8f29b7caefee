// Text layout that needs no font library: splitting a line into runs drawn with one face each (SDL_ttf
// has no fallback between faces) and breaking text into lines that fit a width. Faces are numbered by
// preference; the caller says which face provides which character and how wide a piece of text is.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A piece of a line, bytes [begin, end), drawn with one face.
struct TextRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  int face = 0;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

using ProvidesGlyph = std::function<bool(int face, char32_t character)>;
using MeasureText = std::function<float(std::string_view text)>;

/// Splits `line` into runs: each character takes the first of `faces` faces that provides it (face 0
/// when none does), except that spaces and ASCII punctuation stay in the run before them when its face
/// has them, so that "中文 (VPN)" does not break into a run per space.
std::vector<TextRun> split_runs(std::string_view line, int faces, const ProvidesGlyph& provides);

/// True for characters of scripts written without spaces (CJK ideographs, kana, Hangul, full-width
/// forms), where a line may break between any two characters.
bool breaks_anywhere(char32_t character);

/// Breaks `text` into lines: at every line break, and, when `max_width` is above 0, wherever the next
/// word would make the line wider than `max_width` (after spaces, between characters of scripts written
/// without spaces, and inside a word that alone is too wide). Spaces at the end of a broken line are
/// dropped.
std::vector<std::string> wrap_lines(std::string_view text, float max_width, const MeasureText& measure);

}  // namespace platform
