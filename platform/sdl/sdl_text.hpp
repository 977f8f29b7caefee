// Text as renderer textures through SDL2_ttf: a Latin face and a CJK face chosen per run of characters,
// lines broken to a width, laid out into one white texture per text block (tinted when drawn) and kept
// in a cache, keyed by everything that changes the block's pixels but its colour, for as long as draws
// still ask for it (a rate that changes every second leaves no trail of old texts) and within a memory
// budget. For
// a canvas that draws into its frame itself, the blocks are kept as coverage instead of textures, one
// byte a pixel, and drawn in their colour.
// Internal to the SDL backend.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/ui/widgets.hpp"
#include "platform/sdl/font_finder.hpp"
#include "platform/sdl/frame_blend.hpp"

namespace platform {

/// The font files of the faces text is drawn with.
struct FontChoice {
  FontFile latin;
  FontFile latin_bold;
  FontFile cjk;
};

class SdlText {
 public:
  /// Throws std::runtime_error when SDL_ttf cannot start. With `as_pixels` the blocks are kept as
  /// coverage (Block::coverage) and no textures are made.
  SdlText(SDL_Renderer* renderer, FontChoice fonts, bool as_pixels = false);
  /// Fonts still being looked up elsewhere, awaited at the first text laid out: a first frame without
  /// text never waits for them. A lookup that failed is logged once, and no text is drawn.
  SdlText(SDL_Renderer* renderer, std::shared_future<FontChoice> fonts, bool as_pixels);
  ~SdlText();
  SdlText(const SdlText&) = delete;
  SdlText& operator=(const SdlText&) = delete;

  struct Key {
    std::string_view text;
    /// Font size in pixels.
    int size = 0;
    bool bold = false;
    /// Width to wrap at in pixels, 0 for no wrapping.
    int wrap_width = 0;
    /// How lines narrower than the block sit in it.
    engine::HAlign align = engine::HAlign::center;
  };
  struct Block {
    /// White text with coverage in alpha as a texture, or (as_pixels) the coverage alone; neither when
    /// nothing is drawn (blank text, no usable font).
    SDL_Texture* texture = nullptr;
    CoveragePixels coverage;
    int width = 0;
    int height = 0;
    bool empty() const { return texture == nullptr && coverage.pixels == nullptr; }
  };
  /// The block for a key, laid out and rendered on first use. Its texture or coverage stays valid until
  /// the next call.
  Block render(const Key& key);
  /// Marks the end of a draw: blocks no draw has asked for in the last kKeptDraws are dropped, and the CJK
  /// face is closed unless a block laid out in this draw has a run in it.
  void end_draw();
  /// Fonts open now, of both faces (each holds a face's tables: about 200 KiB for the CJK face).
  std::size_t open_fonts() const;
  /// Draws a block outlives its last use by: a text scrolled out and back, or hidden for a moment, is
  /// not laid out again.
  static constexpr std::uint64_t kKeptDraws = 120;
  /// Bytes of pixels the kept blocks hold (a byte a pixel as coverage, four in a texture).
  std::size_t kept_bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string key;
    Block block;
    /// Owns the block's coverage when kept as pixels.
    std::vector<Uint8> coverage;
    /// The draw that last asked for the block.
    std::uint64_t used = 0;
  };
  /// Frees what an entry owns.
  static void release(Entry& entry);
  /// The font of a face at `size`. The Latin face, which the texts that change every second are set in,
  /// is kept open at the last kLatinSizes sizes and weights asked for: setting a font to another size empties
  /// SDL_ttf's glyph cache, and texts of different sizes in turn would hint and render every glyph afresh.
  /// The CJK face's tables are far larger, so it is opened once in each weight and set to the size a run in
  /// it asks for, and closed after a draw that lays out no run in it. Null when the face cannot be opened or
  /// set to that size.
  TTF_Font* font(int face, int size, bool bold);
  /// A font of its own for a face at a size and weight; null, with a warning, when it cannot be opened.
  TTF_Font* open_font(int face, int size, bool bold);
  /// The CJK face in a weight at whatever size it was last set to (opened at `size` the first time),
  /// enough to ask which characters it has; null when it cannot be opened.
  TTF_Font* cjk_face(int size, bool bold);
  /// Closes the CJK face in both weights; the next run in it opens it again.
  void close_cjk_faces();
  struct FaceMetrics {
    int ascent = 0;
    int line_skip = 0;
  };
  /// A face's metrics at a size, kept once read so that a layout sets the CJK face to its size only for
  /// a run in it; nullopt when the face has no font at that size.
  std::optional<FaceMetrics> metrics(int face, int size, bool bold);
  /// The block for `key` and, when kept as pixels, the bytes holding its coverage.
  Block layout(const Key& key, std::vector<Uint8>& coverage);
  /// Bytes a kept block holds.
  std::size_t bytes_of(const Block& block) const;
  void evict_to_budget();
  void drop_last();
  /// The faces, once the lookup has been awaited; null when it failed.
  const FontChoice* fonts();

  SDL_Renderer* renderer_;
  std::shared_future<FontChoice> pending_fonts_;
  std::optional<FontChoice> fonts_;
  bool fonts_awaited_ = false;
  bool as_pixels_;
  struct OpenFont {
    TTF_Font* font = nullptr;
    int size = 0;
  };
  /// The CJK face, one font per weight, open from the first layout that asks for it to the end of the
  /// first draw that lays out no run in it: most pages, in most languages, show none.
  std::map<std::tuple<int, bool>, OpenFont> open_fonts_;
  /// Whether a block laid out in this draw has a run in the CJK face.
  bool cjk_drawn_ = false;
  struct SizedFont {
    bool bold = false;
    int size = 0;
    TTF_Font* font = nullptr;
  };
  /// Sizes and weights of the Latin face kept open. The texts a screen changes every second (a timer,
  /// rates) are set in one or two; each font kept holds about 200 KiB of the face's tables.
  static constexpr std::size_t kLatinSizes = 3;
  std::list<SizedFont> latin_fonts_;  // most recently used first
  std::map<std::tuple<int, bool, int>, std::optional<FaceMetrics>> metrics_;
  std::list<Entry> recent_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_key_;
  std::size_t bytes_ = 0;
  std::uint64_t draws_ = 0;
};

}  // namespace platform
