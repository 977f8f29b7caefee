// The engine's Canvas on an SDL renderer: screen design units scaled to the current render target's
// pixels, pictures tinted and cut by their fill (a radial fill as the quarters it covers whole plus
// its wedge copied row by row), text from the text cache. Internal to the SDL backend.
// When the renderer is the software renderer drawing into a surface the canvas is given, pictures,
// texts and colours are drawn into that surface directly (frame_blend.hpp, turned ones frame_rotate.hpp)
// rather than through SDL's renderer, which is then not used at all; a region's draws are then kept
// until it ends, so that what lies under the opaque part of a picture drawn later in the region (a
// button over a glow) is skipped, and an opaque background followed by a picture scaled over it (a glow
// growing over a page) is written in one pass where that picture lies. Other renderers turn pictures
// with SDL_RenderCopyEx, piece by piece about the whole picture's centre, a plain colour as a white
// texture tinted by it.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/ui/canvas.hpp"
#include "platform/sdl/sdl_pictures.hpp"
#include "platform/sdl/sdl_text.hpp"

namespace platform {

class SdlCanvas final : public engine::Canvas {
 public:
  /// `frame` is the surface `renderer` draws into when it is a software renderer on a surface that
  /// blend_copy can write, otherwise null.
  SdlCanvas(SDL_Renderer* renderer, SdlPictures& pictures, SdlText& text, SDL_Surface* frame = nullptr);

  /// Pixels of the render target per design unit.
  void set_scale(float pixels_per_unit) { scale_ = pixels_per_unit; }
  float scale() const { return scale_; }

  void begin_region(const engine::ScreenRect& region) override;
  /// Drawing into a frame, only the shape's own pixels are cleared, painted and reported as painted.
  void begin_shape(const engine::Region& shape) override;
  void end_region() override;
  void draw_picture(const engine::PictureDraw& draw) override;
  void draw_text(const engine::TextDraw& draw) override;
  engine::ScreenRect text_bounds(const engine::TextDraw& draw) override;
  /// Drawing into a frame: for an unturned picture drawn whole, bands of rows, each as wide as the
  /// picture's pixels that are not wholly transparent reach in it.
  std::vector<engine::ScreenRect> picture_shape(const engine::PictureDraw& draw) override;
  /// Drawing into a frame: for a picture that cover_of knows, bands of rows, each as wide as the opaque
  /// run all its rows share.
  std::vector<engine::ScreenRect> picture_cover(const engine::PictureDraw& draw) override;

  /// The pixel rectangles of the regions begun since `forget_painted` (not cut to the target), for a
  /// display that shows only what was repainted.
  const std::vector<SDL_Rect>& painted() const { return painted_; }
  void forget_painted() { painted_.clear(); }

 private:
  // A draw kept until its region ends, its text or picture path held in `owned`.
  struct Deferred {
    std::variant<engine::PictureDraw, engine::TextDraw> draw;
    std::string owned;
  };
  void paint_deferred();
  /// Paints `back`, an opaque picture at its own size, and `over`, a picture scaled over it, in one pass
  /// where `over` lies (its covers `over_covers`); false, having painted nothing, for any other pair.
  bool paint_under(const engine::PictureDraw& back, const engine::PictureDraw& over,
                   std::span<const Cover> over_covers);
  /// The frame pixels that `draw` covers with opaque pixels, when it is an unfaded, unturned picture
  /// drawn whole at its own pixel size.
  std::optional<Cover> cover_of(const engine::PictureDraw& draw);
  void paint_picture(const engine::PictureDraw& draw);
  /// What a picture drawn whole over `to` reads within the clip.
  PictureReach reach_of(const SDL_Rect& to) const;
  void paint_text(const engine::TextDraw& draw);
  // What a picture draw paints with: a texture (its tint already set on it) or, with `direct`, pixels
  // the canvas blends into the frame surface itself; with neither, the colour set on the renderer.
  // `colour` is that tint or colour.
  struct Source {
    SDL_Texture* texture;
    int width;
    int height;
    SDL_Color colour;
    const PicturePixels* pixels = nullptr;
    bool direct = false;
    // Degrees turned anticlockwise about `centre` (target pixels), for SDL to turn each piece.
    float angle = 0.0F;
    SDL_FPoint centre{};
    bool textured() const { return texture != nullptr || direct; }
  };
  struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  SDL_FRect to_pixels(const engine::ScreenRect& r) const;
  /// The pixels a design rectangle touches, its edges taken outwards.
  SDL_Rect outward(const engine::ScreenRect& r) const;
  /// A pixel rectangle in design units.
  engine::ScreenRect to_units(const SDL_Rect& r) const;
  /// The height of the bands picture_shape and picture_cover give, on one grid of the frame so that the
  /// bands of different pictures line up.
  int band_height() const;
  /// The current region's mask when it is a shape, else null.
  const ClipMask* mask() const { return shaped_ ? &mask_ : nullptr; }
  /// Clears the current region unless `opaque` (the first draw's rectangle, when it hides everything
  /// below it) covers it; later calls in the region do nothing.
  void clear_unless_covered(const SDL_Rect* opaque);
  /// A rectangle of plain colour, cut to the current region.
  void fill(const SDL_Rect& to, SDL_Color colour);
  void draw_parts(const Source& source, const SDL_FRect& dest, engine::FillMethod method, float fill,
                  const engine::ScreenRect& part);
  void draw_part(const Source& source, const SDL_FRect& dest, const engine::ScreenRect& part);
  void copy(const Source& source, const SDL_Rect& from, const SDL_Rect& to);
  void draw_wedge(const Source& source, const SDL_FRect& dest, const std::vector<engine::Vec2>& fan);
  void draw_turned(const engine::PictureDraw& draw, const SDL_FRect& dest, const SdlPictures::Picture* picture,
                   Source source);
  /// A small opaque white texture, made on first use; null (logged once) when it cannot be made.
  SDL_Texture* white();
  SdlText::Key text_key(const engine::TextDraw& draw) const;
  /// Top-left pixel of a text block of `width` x `height` aligned in `draw.rect`.
  SDL_Point text_origin(const engine::TextDraw& draw, int width, int height) const;

  SDL_Renderer* renderer_;
  SdlPictures& pictures_;
  SdlText& text_;
  float scale_ = 1.0F;
  SDL_Surface* frame_;
  SDL_Rect clip_{};
  // A shaped region: its pixel rectangles, and the mask of rows they make.
  bool shaped_ = false;
  std::vector<SDL_Rect> shape_rects_;
  ClipMask mask_;
  bool clear_pending_ = false;
  std::vector<SDL_Rect> painted_;
  std::unique_ptr<SDL_Texture, TextureDeleter> white_;
  bool white_failed_ = false;
  bool in_region_ = false;
  std::vector<Deferred> deferred_;
  std::vector<Cover> covers_;
  // The index in deferred_ of each cover's draw.
  std::vector<std::size_t> cover_draws_;
  // The covers of the draws after the one being painted.
  std::span<const Cover> later_covers_;
  // The picture drawn under the one being painted in the same pass, when there is one.
  const Underlay* underlay_ = nullptr;
};

}  // namespace platform
