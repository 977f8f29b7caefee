/*
 * Checks text layout and window geometry through tables of cases, without opening a window or
 * loading a font. Text is split into runs by a simple rule for which face has which character, and
 * wrapped with a fixed width per character, so the expected results can be worked out by hand. The
 * letterbox cases go both ways, from window size to frame and from window pixel to design point.
 * The last tests cover choosing a first window size and parsing one from text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/utf8.hpp"
#include "platform/sdl/letterbox.hpp"
#include "platform/sdl/text_layout.hpp"

namespace {

using platform::TextRun;

// Face 0 is a Latin face (ASCII only); face 1 a CJK face that also has ASCII.
bool provides(int face, char32_t c) { return c < 0x80 || (face == 1 && platform::breaks_anywhere(c)); }

// Writes a run as its face, a colon and its text. Run bounds are byte offsets into the UTF-8 line:
// in "VPN 节点" the first run is bytes 0 to 4 and the second 4 to 10, as each ideograph takes three
// bytes.
std::vector<std::string> pieces(const std::string& line) {
  std::vector<std::string> out;
  for (const TextRun& run : platform::split_runs(line, 2, provides)) {
    out.push_back(std::to_string(run.face) + ":" + line.substr(run.begin, run.end - run.begin));
  }
  return out;
}

TEST(TextRuns, EachRunTakesTheFirstFaceThatHasItsCharacters) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> runs;
  };
  // Having a character is not enough to keep a run going: the space after 节点 stays with face 1,
  // but the V goes back to face 0, although both faces have both characters. A character that
  // neither face has does not split the run around it.
  const std::vector<Case> cases = {
      {"Latin only", "Connect now", {"0:Connect now"}},
      {"Chinese only", "已连接", {"1:已连接"}},
      {"Chinese then Latin: letters go back to the Latin face", "节点 VPN", {"1:节点 ", "0:VPN"}},
      {"Latin then Chinese", "VPN 节点", {"0:VPN ", "1:节点"}},
      {"punctuation stays with the run before it", "中文(简体)", {"1:中文(简体)"}},
      {"digits are Latin", "速度100", {"1:速度", "0:100"}},
      {"a character no face has uses the first face", "a\U0010FFFDb", {"0:a\U0010FFFDb"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pieces(c.line), c.runs);
  }
}

// Every character is 10 wide.
float measure(std::string_view text) { return 10.0F * static_cast<float>(engine::utf8::length(text)); }

TEST(TextWrap, LinesBreakAtSpacesBetweenIdeographsAndInsideOverlongWords) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  // At 10 per character, width 70 holds seven, and "one two" fills it exactly, so a line may be as
  // wide as the limit. In "a abcdefgh" at 40 the long word first moves to a new line and is then
  // cut after every fourth character. Width 0 means no limit.
  const std::vector<Case> cases = {
      {"no width: only line breaks", "one two\nthree", 0, {"one two", "three"}},
      {"fits on one line", "one two", 70, {"one two"}},
      {"breaks after a space, dropping it", "one two three", 70, {"one two", "three"}},
      {"several spaces at a break", "one   two", 40, {"one", "two"}},
      {"ideographs break anywhere", "中文字体渲染", 40, {"中文字体", "渲染"}},
      {"mixed scripts", "VPN已连接", 50, {"VPN已连", "接"}},
      {"a word wider than the line is cut", "abcdefghij", 40, {"abcd", "efgh", "ij"}},
      {"a long word after a short one", "a abcdefgh", 40, {"a", "abcd", "efgh"}},
      {"explicit breaks keep empty lines", "a\n\nb", 100, {"a", "", "b"}},
      {"carriage returns are dropped", "a\r\nb", 0, {"a", "b"}},
      {"empty text is one empty line", "", 100, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::wrap_lines(c.text, c.width, measure), c.lines);
  }
}

TEST(Letterbox, TheDesignAreaFitsTheWindowWithItsAspectKept) {
  struct Case {
    const char* name;
    int w, h;
    platform::Letterbox expected;
  };
  // The scale is the smaller of width / 1080 and height / 1920, and the spare space is halved. For
  // 1000 x 960 that is 0.5, a frame 540 wide and bars of (1000 - 540) / 2 = 230.
  const std::vector<Case> cases = {
      {"exact half size", 540, 960, {0, 0, 540, 960, 0.5F}},
      {"wider window: bars left and right", 1000, 960, {230, 0, 540, 960, 0.5F}},
      {"taller window: bars above and below", 540, 1160, {0, 100, 540, 960, 0.5F}},
      {"full size", 1080, 1920, {0, 0, 1080, 1920, 1.0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Letterbox box = platform::Letterbox::fit(c.w, c.h);
    EXPECT_EQ(box.x, c.expected.x);
    EXPECT_EQ(box.y, c.expected.y);
    EXPECT_EQ(box.width, c.expected.width);
    EXPECT_EQ(box.height, c.expected.height);
    EXPECT_FLOAT_EQ(box.scale, c.expected.scale);
  }
  EXPECT_EQ(platform::Letterbox::fit(0, 100).width, 0) << "a minimised window has no frame";
}

TEST(Letterbox, WindowPixelsMapBackToDesignPoints) {
  const platform::Letterbox box = platform::Letterbox::fit(1000, 960);
  const engine::Vec2 centre = box.to_design(500, 480);
  EXPECT_FLOAT_EQ(centre.x, 0);
  EXPECT_FLOAT_EQ(centre.y, 0);
  // Design coordinates have their origin at the frame's centre with y pointing up. Here x is (230
  // - 500) / 0.5 = -540 and y is (480 - 0) / 0.5 = 960.
  const engine::Vec2 top_left = box.to_design(230, 0);
  EXPECT_FLOAT_EQ(top_left.x, -540);
  EXPECT_FLOAT_EQ(top_left.y, 960);
  const engine::Vec2 bottom_right = box.to_design(770, 960);
  EXPECT_FLOAT_EQ(bottom_right.x, 540);
  EXPECT_FLOAT_EQ(bottom_right.y, -960);
  EXPECT_LT(box.to_design(100, 480).x, -540) << "a bar lies outside the design area";
}

TEST(Letterbox, TheFirstWindowFitsTheScreen) {
  int w = 0;
  int h = 0;
  platform::initial_window_size(1920, 1080, w, h);
  // Multiplying across keeps the 9:16 check in whole numbers, so a size rounded off the ratio
  // would fail.
  EXPECT_EQ(w * 16, h * 9);
  EXPECT_LE(h, 1080);
  platform::initial_window_size(2560, 1600, w, h);
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 960);
  platform::initial_window_size(0, 0, w, h);
  EXPECT_EQ(h, 960) << "no screen size known";
}

TEST(Letterbox, AWindowSizeIsReadOnlyAsTwoWholeSizesInRange) {
  struct Case {
    const char* text;
    bool read;
    int width;
    int height;
  };
  const Case cases[] = {
      {"1080x1920", true, 1080, 1920}, {"540x960", true, 540, 960}, {"1x16384", true, 1, 16384},
      {"0x960", false, 0, 0},          {"540x16385", false, 0, 0},  {"540", false, 0, 0},
      {"540x", false, 0, 0},           {"x960", false, 0, 0},       {"540 x960", false, 0, 0},
      {"540x960x2", false, 0, 0},      {"-540x960", false, 0, 0},   {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // 7 is a value that no row expects, so a refused text that still wrote one of the two sizes
    // would show.
    int w = 7;
    int h = 7;
    EXPECT_EQ(platform::parse_window_size(c.text, w, h), c.read) << c.text;
    EXPECT_EQ(w, c.read ? c.width : 7) << c.text << ": a refused size leaves the old one";
    EXPECT_EQ(h, c.read ? c.height : 7) << c.text;
  }
}

}  // namespace
