/*
 * Wraps UTF-8 text to a width and splits a line into runs of one face each, relying on the
 * caller's callbacks for widths and glyph coverage. wrap_lines cuts the text at newlines and hands
 * each paragraph to wrap_paragraph, which fills lines greedily with the pieces from break_units.
 * split_runs is separate from the wrapping and takes a single line. Units and runs refer to the
 * caller's bytes, whereas the wrapped lines are copies.
 */
#include "platform/sdl/text_layout.hpp"

#include "engine/text/utf8.hpp"

namespace platform {
namespace {

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u3000'; }

// Letters and digits are left out, so the 'V' in "(VPN" picks its own face while the '(' may stay
// with the run before it.
bool stays_with_run(char32_t c) {
  return is_space(c) ||
         (c < 0x80 && c > 0x20 && !((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')));
}

std::string_view trim_end_spaces(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// Units a line may break after: a word with the spaces that follow it, or a single character of a script
// written without spaces (with its following spaces).
std::vector<std::string_view> break_units(std::string_view paragraph) {
  std::vector<std::string_view> units;
  std::size_t start = 0;
  std::size_t at = 0;
  bool in_spaces = false;
  while (at < paragraph.size()) {
    const std::size_t len = engine::utf8::sequence_length(paragraph, at);
    const char32_t c = engine::utf8::decode(paragraph, at);
    if (is_space(c)) {
      in_spaces = true;
    } else {
      // "ab 中 文c" gives "ab ", "中 ", "文" and "c". The test at > start keeps two adjacent
      // ideographs from pushing an empty unit between them.
      if (in_spaces || (breaks_anywhere(c) && at > start)) {
        units.push_back(paragraph.substr(start, at - start));
        start = at;
      }
      in_spaces = false;
      if (breaks_anywhere(c)) {
        // The character ends its unit unless spaces follow, which join it.
        std::size_t next = at + len;
        while (next < paragraph.size() && is_space(engine::utf8::decode(paragraph, next))) {
          next += engine::utf8::sequence_length(paragraph, next);
        }
        units.push_back(paragraph.substr(start, next - start));
        start = next;
        at = next;
        continue;
      }
    }
    at += len;
  }
  if (start < paragraph.size()) {
    units.push_back(paragraph.substr(start));
  }
  return units;
}

void wrap_paragraph(std::string_view paragraph, float max_width, const MeasureText& measure,
                    std::vector<std::string>& lines) {
  std::string line;
  // Measured without trailing spaces, so a word is not moved to the next line merely because the
  // space after it would overflow.
  auto fits = [&](std::string_view candidate) { return measure(trim_end_spaces(candidate)) <= max_width; };
  auto flush = [&] {
    lines.emplace_back(trim_end_spaces(line));
    line.clear();
  };
  for (const std::string_view unit : break_units(paragraph)) {
    if (fits(line + std::string(unit))) {
      line += unit;
      continue;
    }
    // With an empty line the unit has already failed on its own, so it goes straight to the
    // character split. At one unit of width per character and a maximum of 5, "ab abcdefg" becomes
    // "ab", "abcde" and "fg".
    if (!line.empty()) {
      flush();
      if (fits(unit)) {
        line = unit;
        continue;
      }
    }
    // A word wider than a whole line: break it between characters.
    for (std::size_t at = 0; at < unit.size();) {
      const std::size_t len = engine::utf8::sequence_length(unit, at);
      const std::string_view ch = unit.substr(at, len);
      // A character wider than the whole width still gets a line to itself; without the empty
      // check a blank line would come before it.
      if (!line.empty() && !fits(line + std::string(ch))) {
        flush();
      }
      line += ch;
      at += len;
    }
  }
  // Runs for an empty paragraph too, which keeps blank lines in the text.
  lines.emplace_back(trim_end_spaces(line));
}

}  // namespace

bool breaks_anywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

std::vector<TextRun> split_runs(std::string_view line, int faces, const ProvidesGlyph& provides) {
  std::vector<TextRun> runs;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t len = engine::utf8::sequence_length(line, at);
    const char32_t c = engine::utf8::decode(line, at);
    int face = 0;
    if (!runs.empty() && stays_with_run(c) && provides(runs.back().face, c)) {
      face = runs.back().face;
    } else {
      for (int f = 0; f < faces; ++f) {
        if (provides(f, c)) {
          face = f;
          break;
        }
      }
    }
    // With a Latin face 0 and a CJK face 1 that has the space and '(', "中文 (VPN)" becomes bytes
    // [0, 8) in face 1 and [8, 12) in face 0.
    if (!runs.empty() && runs.back().face == face) {
      runs.back().end = at + len;
    } else {
      runs.push_back({at, at + len, face});
    }
    at += len;
  }
  return runs;
}

std::vector<std::string> wrap_lines(std::string_view text, float max_width, const MeasureText& measure) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') {
      paragraph.remove_suffix(1);
    }
    if (max_width > 0.0F) {
      wrap_paragraph(paragraph, max_width, measure, lines);
    } else {
      lines.emplace_back(paragraph);
    }
    if (end == std::string_view::npos) {
      break;
    }
    // start may now equal text.size(), which substr accepts, so "a\n" gives "a" and an empty last
    // line.
    start = end + 1;
  }
  return lines;
}

}  // namespace platform
