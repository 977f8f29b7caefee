// Pictures for a renderer: each resource path is decoded once (PNG or JPEG by picture_codec, or on the
// software renderer, for plain RGB files kept at their own size, row by row straight into the picture
// through libpng; from the file read whole by the bounded reader: a tile cache's files come from a
// folder outside the program), converted once to the frame's pixel format (opaque pictures) or to 32-bit
// with alpha, and kept until no draw has asked for it in kKeptDraws draws (its pixels are then in the
// frame already, or it is not shown), the scene changes or the renderer goes. On the software renderer
// drawing into an RGB888 frame, which the canvas's row code draws into itself, a picture is plain memory
// of its own (an SDL texture there would cost a clear and a copy that the memory does not); elsewhere
// pictures are textures. A picture whose rows are each one colour is kept there as a single column and
// drawn stretched. Map tiles, of which a moving map meets ever new ones, are kept only for the
// kMaxMapTiles used last. With plain memory pictures, one of 128 x 128 pixels or more whose rows are few
// runs of one colour (a card, a ring, a full-screen background of soft gradients) is kept as those runs
// (PictureRuns); a striped one (a full-screen background) is turned into runs stripe by stripe as it
// inflates, so that its pixels are never all in memory at once. Another striped picture in plain memory
// keeps only the stripes of rows the last few draws read, and none once drawing has settled: the rest are
// in the frame already, and a later draw that reads them inflates them again from the file's few kilobytes
// of stream kept beside. Internal to the SDL backend.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ui/resources.hpp"
#include "platform/sdl/frame_blend.hpp"
#include "platform/sdl/picture_runs.hpp"
#include "platform/sdl/striped_png.hpp"

namespace platform {

/// Pixels in memory of their own: 32-bit, rows `pitch` bytes apart, in the frame's format when opaque,
/// else ARGB8888, or an opaque picture's rows as runs of one colour; neither for none. A column
/// (SdlPictures::Picture::column) is one pixel wide.
struct OwnPixels {
  std::shared_ptr<Uint32[]> memory;
  std::shared_ptr<const PictureRuns> runs;
  int width = 0;
  int height = 0;
  int pitch = 0;
  bool opaque = false;
  bool column = false;
  bool empty() const { return !memory && !runs; }
};

/// The first frame's pictures read, decoded and brought to their final pixels (at the window's scale, in
/// the frame's format) on a thread of their own while the window is being made. Their files are found on
/// the calling thread, since the store is not shared between threads.
class PicturesAhead {
 public:
  /// `scale` and `opaque_format` as SdlPictures takes them.
  PicturesAhead(engine::PictureStore& store, const std::vector<std::string>& paths, float scale, Uint32 opaque_format);
  /// Waits for the thread.
  ~PicturesAhead();
  PicturesAhead(const PicturesAhead&) = delete;
  PicturesAhead& operator=(const PicturesAhead&) = delete;

  /// The picture for `path` as pictures kept at `scale` in `opaque_format` hold it, once the thread is
  /// done; no memory when it was not asked for, was made for another scale or format, or could not be
  /// decoded (the caller decodes it itself then, and reports the fault).
  OwnPixels take(std::string_view path, float scale, Uint32 opaque_format);

 private:
  float scale_;
  Uint32 opaque_format_;
  std::future<std::vector<std::pair<std::string, OwnPixels>>> prepared_;
  std::vector<std::pair<std::string, OwnPixels>> done_;
  bool waited_ = false;
};

/// What of a picture a draw reads: the picture drawn whole over the frame rows [top, top + height), read
/// within the frame rows [from, until) only. All of it by default.
struct PictureReach {
  bool all = true;
  int top = 0;
  int height = 0;
  int from = 0;
  int until = 0;
  /// A draw that reads no pixels (sizes and spans only).
  static constexpr PictureReach none() { return {false, 0, 0, 0, 0}; }
};

class SdlPictures {
 public:
  /// `opaque_format` is the pixel format of the frame the pictures are drawn into. With plain memory
  /// pictures (the software renderer on an RGB888 frame) a `scale` below 1 (the frame's pixels per
  /// design unit) keeps each picture at that scale of its own size (filtered linearly once at decode; at
  /// 0.5 or less from the half-size rendering the build puts beside a picture, NAME@half.png, where there
  /// is one), so a small window holds small pictures and copies them pixel for pixel; textures keep
  /// pictures at their own size.
  SdlPictures(SDL_Renderer* renderer, engine::PictureStore& store, Uint32 opaque_format, float scale = 1.0F);
  ~SdlPictures();
  SdlPictures(const SdlPictures&) = delete;
  SdlPictures& operator=(const SdlPictures&) = delete;

  struct Picture {
    /// The picture as a texture, when pictures are not plain memory; null for a missing picture.
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    /// Every pixel is fully opaque, so an untinted draw may copy without blending.
    bool opaque = false;
    /// Every row is one colour (a vertical gradient), so the picture is kept one pixel wide (`width` 1)
    /// and drawn stretched across: with plain memory pictures, from a plain RGB file read in place.
    bool column = false;
    /// The picture's pixels in `memory` or its rows in `runs`, when pictures are plain memory; neither
    /// elsewhere and for a missing picture.
    PicturePixels pixels;
    std::shared_ptr<Uint32[]> memory;
    std::shared_ptr<const PictureRuns> runs;
    /// Where each row shows anything (pixels.shown points into it), for a picture with alpha there.
    std::shared_ptr<const std::vector<RowSpan>> shown;
    /// No file or no decodable one, and no placeholder file: drawn as a neutral box.
    bool missing() const { return texture == nullptr && !pixels.readable(); }
  };
  /// Most map tiles ("Map/..." pictures) kept decoded: a few screens' worth.
  static constexpr std::size_t kMaxMapTiles = 96;
  /// Draws a picture outlives the last one that asked for it: a picture shown again soon after (a page
  /// sliding back, the state of a button changing back) is not decoded again, while the pictures of the
  /// state before last (the idle button once connecting has run a second) are gone before the next page
  /// slides in over them.
  static constexpr std::uint64_t kKeptDraws = 60;
  /// Draws a stripe of a striped picture is held for after the last that read it: an animation's frames
  /// that alternate between regions (a pulse, and once a second the texts beside it) inflate none again.
  static constexpr std::uint64_t kStripeDraws = 30;
  /// Draws without a new size after which a picture that was changing size is taken to be still again.
  static constexpr std::uint64_t kSteadyDraws = 30;
  /// Draws that ask for one size before a copy at that size is made.
  static constexpr std::uint64_t kCopyDraws = 3;

  /// The picture for a resource path, decoding it on first use, with at least the rows `reach` reads. The
  /// reference lasts until the next call.
  const Picture& get(std::string_view path, PictureReach reach = {});
  /// The picture for `path` with its pixels at hand, for a draw that samples anywhere in it (a turned
  /// one): a picture kept as runs is expanded to pixels, and kept so from then on. The reference lasts
  /// until the next call.
  const Picture& with_pixels(std::string_view path);
  /// With plain memory pictures, the picture for `path` scaled (filtered linearly) to `width` x `height`
  /// pixels, made once that size has been asked for in kCopyDraws draws, so that a picture shown at one size
  /// frame after frame is copied pixel for pixel rather than stretched on every draw, while one whose size
  /// changes every draw or two (a growing glow, painted once for each region of a draw, and twice at a size
  /// while a page slides over it at twice its rate) is never copied whole for a draw or two; null until then,
  /// on other renderers, for a missing picture and for a column; the picture itself when it has that size.
  /// The two sizes asked for last are kept per picture, so a card drawn at two sizes on one page is scaled
  /// once each. A picture asked for at a size beyond those two while both were asked for in its last
  /// kSteadyDraws draws is changing size (a glow growing in steps, its still frames repainted under a changed
  /// label): its copies are dropped and none is made until it has met no new size in kSteadyDraws draws that
  /// ask for it (draws while it is hidden do not count).
  const Picture* at_size(std::string_view path, int width, int height);
  /// The wholly opaque run of each row of the picture for `path` (opaque_spans), worked out on the first
  /// ask; empty for a missing picture and on other renderers. The reference lasts until the next call.
  const std::vector<RowSpan>& opaque_spans(std::string_view path);
  /// Drops every decoded picture, so that a scene's pictures (a full-screen splash background among
  /// them) do not stay in memory once another scene has replaced it; what is shown next decodes anew.
  void evict_all();
  /// Marks the end of a draw: pictures no draw has asked for in the last kKeptDraws are dropped, with
  /// their copies at other sizes (a closed page's full-screen background, the connecting state's ring), and
  /// so are the stripes of striped pictures that no draw has read in the last kStripeDraws.
  void end_draw();
  /// Drawing has settled (no frame is due soon): striped pictures let go of every stripe.
  void settle();
  /// Rows of the picture for `path` held in memory; all of its rows for a picture that is not striped, none
  /// for one not kept.
  int rows_held(std::string_view path) const;
  /// Whether the picture for `path` is decoded and kept.
  bool holds(std::string_view path) const { return pictures_.find(std::string(path)) != pictures_.end(); }
  /// Takes pictures from `ahead` (null: none) before decoding them itself; it must outlive its use here.
  void take_ahead_from(PicturesAhead* ahead) { ahead_ = ahead; }

 private:
  /// Drops the map tile used longest ago while more than kMaxMapTiles are kept.
  void evict_old_tiles();
  /// Drops the picture for `path` with everything made from it.
  void forget(const std::string& path);
  Picture scale_picture(const Picture& picture, int width, int height);

  struct Scaled {
    int width = 0;
    int height = 0;
    // The draws that have asked for the size since it took its place (exact sizes).
    std::uint64_t draws_asked = 0;
    // When the size was last asked for, on a count of calls to at_size, and on ScaledSizes::draws.
    std::uint64_t used = 0;
    std::uint64_t last_draw = 0;
    Picture picture;
  };
  static constexpr std::size_t kSizesKept = 2;
  struct ScaledSizes {
    std::array<Scaled, kSizesKept> sizes;
    // The draws that have asked for the picture at a size, and the last of them.
    std::uint64_t draws = 0;
    std::uint64_t last_draw = 0;
    // Until it has been asked for in this many draws the picture's size is changing (a growing glow), so no
    // copy is made or kept.
    std::uint64_t changing_until = 0;
  };
  static void drop(ScaledSizes& sizes);

  SDL_Renderer* renderer_;
  engine::PictureStore& store_;
  Uint32 opaque_format_;
  // Pictures are plain memory rather than textures.
  bool as_pixels_;
  float scale_;
  static constexpr std::uint64_t kNeverRead = std::numeric_limits<std::uint64_t>::max();
  /// The stripes of a striped picture, each held or let go of on its own.
  struct Stripes {
    std::shared_ptr<const StripedPng> png;
    /// Bytes of the picture's memory, whose pages are given back for stripes let go of.
    std::size_t bytes = 0;
    std::vector<char> held;
    /// The draw that last read each stripe, kNeverRead for none.
    std::vector<std::uint64_t> read;
  };
  struct Kept {
    Picture picture;
    /// The draw that last asked for it.
    std::uint64_t asked = 0;
    /// For a striped picture in plain memory; no png otherwise.
    Stripes stripes;
  };
  /// Kept's picture, its memory and stripes, as read from a file.
  Kept load(std::string_view path);
  /// A picture in plain memory: taken from the pictures made ahead, or read and decoded here.
  Kept load_pixels(std::string_view path, const std::filesystem::path& file);
  /// Inflates the stripes of `kept` that `reach` reads and are not held, and marks them read in this draw.
  void bring_in(std::string_view path, Kept& kept, const PictureReach& reach);
  /// Lets go of the held stripes of `kept` for which `let_go` is true, giving their pages back.
  template <typename LetGo>
  static void let_go_of(Kept& kept, LetGo let_go);
  std::unordered_map<std::string, Kept> pictures_;
  std::uint64_t draws_ = 0;
  /// When each kept map tile was last asked for, on a count of calls to get.
  std::unordered_map<std::string, std::uint64_t> tile_use_;
  std::uint64_t uses_ = 0;
  std::unordered_map<std::string, ScaledSizes> scaled_;
  std::uint64_t size_asks_ = 0;
  std::unordered_map<std::string, std::vector<RowSpan>> spans_;
  PicturesAhead* ahead_ = nullptr;
};

}  // namespace platform
