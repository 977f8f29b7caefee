#include "platform/sdl/sdl_text.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/core/log.hpp"
#include "platform/sdl/text_layout.hpp"

namespace platform {
namespace {

constexpr int kLatin = 0;
constexpr int kCjk = 1;
constexpr int kFaces = 2;
// Text textures kept for reuse, in bytes of pixels; a block over the budget is still drawn, then dropped.
constexpr std::size_t kCacheBudget = std::size_t{8} << 20U;
constexpr int kMaxSize = 1000;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The text comes last, so a '/' inside it cannot be mistaken for a separator. Colour is not part
// of the key, since the glyphs are rendered in white.
std::string cache_key(const SdlText::Key& key) {
  std::string k = std::to_string(key.size) + '/' + (key.bold ? 'b' : 'r') + '/' + std::to_string(key.wrap_width) + '/' +
                  std::to_string(static_cast<int>(key.align)) + '/';
  k.append(key.text);
  return k;
}

}  // namespace

SdlText::SdlText(SDL_Renderer* renderer, FontChoice fonts, bool as_pixels)
    : renderer_(renderer), fonts_(std::move(fonts)), fonts_awaited_(true), as_pixels_(as_pixels) {
  if (TTF_Init() != 0) {
    throw std::runtime_error(std::string("SDL_ttf could not start: ") + TTF_GetError());
  }
}

SdlText::SdlText(SDL_Renderer* renderer, std::shared_future<FontChoice> fonts, bool as_pixels)
    : renderer_(renderer), pending_fonts_(std::move(fonts)), as_pixels_(as_pixels) {
  if (TTF_Init() != 0) {
    throw std::runtime_error(std::string("SDL_ttf could not start: ") + TTF_GetError());
  }
}

const FontChoice* SdlText::fonts() {
  if (!fonts_awaited_) {
    fonts_awaited_ = true;
    try {
      fonts_ = pending_fonts_.get();
    } catch (const std::exception& e) {
      engine::log_error(std::string("no text is drawn: ") + e.what());
    }
  }
  return fonts_ ? &*fonts_ : nullptr;
}

SdlText::~SdlText() {
  for (auto& entry : recent_) {
    release(entry);
  }
  for (const SizedFont& sized : latin_fonts_) {
    if (sized.font != nullptr) {
      TTF_CloseFont(sized.font);
    }
  }
  for (auto& [key, open] : open_fonts_) {
    if (open.font != nullptr) {
      TTF_CloseFont(open.font);
    }
  }
  TTF_Quit();
}

void SdlText::release(Entry& entry) {
  if (entry.block.texture != nullptr) {
    SDL_DestroyTexture(entry.block.texture);
  }
  entry.coverage = {};
}

std::size_t SdlText::bytes_of(const Block& block) const {
  return static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height) * (as_pixels_ ? 1U : 4U);
}

TTF_Font* SdlText::open_font(int face, int size, bool bold) {
  const FontChoice* choice = fonts();
  if (choice == nullptr) {
    return nullptr;
  }
  const FontFile& file = face == kCjk ? choice->cjk : (bold ? choice->latin_bold : choice->latin);
  TTF_Font* f = TTF_OpenFontIndex(file.path.c_str(), size, file.index);
  if (f == nullptr) {
    engine::log_warning("font " + file.path + " could not be opened: " + TTF_GetError());
  } else if (bold && !file.bold) {
    TTF_SetFontStyle(f, TTF_STYLE_BOLD);
  }
  return f;
}

TTF_Font* SdlText::cjk_face(int size, bool bold) {
  const auto key = std::make_tuple(kCjk, bold);
  if (const auto it = open_fonts_.find(key); it != open_fonts_.end()) {
    return it->second.font;
  }
  TTF_Font* f = open_font(kCjk, size, bold);
  open_fonts_.emplace(key, OpenFont{f, size});
  return f;
}

TTF_Font* SdlText::font(int face, int size, bool bold) {
  if (face == kLatin) {
    const auto it = std::find_if(latin_fonts_.begin(), latin_fonts_.end(),
                                 [&](const SizedFont& f) { return f.bold == bold && f.size == size; });
    if (it != latin_fonts_.end()) {
      latin_fonts_.splice(latin_fonts_.begin(), latin_fonts_, it);
      return it->font;
    }
    // A font that could not be opened is kept too, so that its warning is given once.
    latin_fonts_.push_front({bold, size, open_font(kLatin, size, bold)});
    if (latin_fonts_.size() > kLatinSizes) {
      if (latin_fonts_.back().font != nullptr) {
        TTF_CloseFont(latin_fonts_.back().font);
      }
      latin_fonts_.pop_back();
    }
    return latin_fonts_.front().font;
  }
  if (cjk_face(size, bold) == nullptr) {
    return nullptr;
  }
  OpenFont& open = open_fonts_[std::make_tuple(kCjk, bold)];
  if (open.size == size) {
    return open.font;
  }
  if (TTF_SetFontSize(open.font, size) != 0) {
    engine::log_warning("font size " + std::to_string(size) + " could not be set: " + TTF_GetError());
    open.size = 0;
    return nullptr;
  }
  open.size = size;
  return open.font;
}

std::optional<SdlText::FaceMetrics> SdlText::metrics(int face, int size, bool bold) {
  const auto key = std::make_tuple(face, bold, size);
  if (const auto it = metrics_.find(key); it != metrics_.end()) {
    return it->second;
  }
  std::optional<FaceMetrics> m;
  if (TTF_Font* f = font(face, size, bold); f != nullptr) {
    m = FaceMetrics{TTF_FontAscent(f), TTF_FontLineSkip(f)};
  }
  metrics_.emplace(key, m);
  return m;
}

SdlText::Block SdlText::render(const Key& key) {
  std::string k = cache_key(key);
  if (const auto it = by_key_.find(k); it != by_key_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second);
    it->second->used = draws_;
    return it->second->block;
  }
  std::vector<Uint8> coverage;
  const Block block = layout(key, coverage);
  // Moving the bytes keeps them where the block points.
  recent_.push_front({std::move(k), block, std::move(coverage), draws_});
  by_key_.emplace(recent_.front().key, recent_.begin());
  bytes_ += bytes_of(block);
  evict_to_budget();
  return block;
}

void SdlText::evict_to_budget() {
  // The newest entry stays even over budget: its texture is about to be drawn.
  while (bytes_ > kCacheBudget && recent_.size() > 1) {
    drop_last();
  }
}

void SdlText::end_draw() {
  // Blocks are in the order of their last use, so the unused ones are all at the back.
  while (!recent_.empty() && recent_.back().used + kKeptDraws <= draws_) {
    drop_last();
  }
  if (!cjk_drawn_) {
    close_cjk_faces();
  }
  cjk_drawn_ = false;
  ++draws_;
}

void SdlText::close_cjk_faces() {
  // A face that could not be opened keeps its entry, so that its warning is given once.
  for (auto it = open_fonts_.begin(); it != open_fonts_.end();) {
    if (it->second.font != nullptr) {
      TTF_CloseFont(it->second.font);
      it = open_fonts_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t SdlText::open_fonts() const {
  std::size_t open = 0;
  for (const SizedFont& sized : latin_fonts_) {
    open += sized.font != nullptr ? 1U : 0U;
  }
  for (const auto& [key, cjk] : open_fonts_) {
    open += cjk.font != nullptr ? 1U : 0U;
  }
  return open;
}

void SdlText::drop_last() {
  Entry& last = recent_.back();
  bytes_ -= bytes_of(last.block);
  release(last);
  by_key_.erase(last.key);
  recent_.pop_back();
}

SdlText::Block SdlText::layout(const Key& key, std::vector<Uint8>& coverage) {
  const int size = std::clamp(key.size, 1, kMaxSize);
  // Which characters a face has does not hang on its size, so the CJK face is set to this size only
  // for a run in it. It is opened only when asked for a character the Latin face lacks (or when the Latin
  // face cannot be opened), or for its metrics at a size not read before.
  TTF_Font* const latin = font(kLatin, size, key.bold);
  TTF_Font* cjk = nullptr;
  bool cjk_asked = false;
  const auto cjk_font = [&] {
    if (!cjk_asked) {
      cjk_asked = true;
      cjk = cjk_face(size, key.bold);
    }
    return cjk;
  };
  if (latin == nullptr && cjk_font() == nullptr) {
    return {};
  }
  const ProvidesGlyph provides = [&](int face, char32_t c) {
    TTF_Font* const f = face == kLatin ? latin : cjk_font();
    return f != nullptr && TTF_GlyphIsProvided32(f, static_cast<Uint32>(c)) != 0;
  };
  auto face_for = [&](int face) {
    const bool usable = face == kLatin ? latin != nullptr : cjk_font() != nullptr;
    const int chosen = usable ? face : 1 - face;
    cjk_drawn_ = cjk_drawn_ || chosen == kCjk;
    return font(chosen, size, key.bold);
  };
  const MeasureText measure = [&](std::string_view line) {
    float width = 0.0F;
    for (const TextRun& run : split_runs(line, kFaces, provides)) {
      const std::string piece(line.substr(run.begin, run.end - run.begin));
      TTF_Font* f = face_for(run.face);
      int w = 0;
      int h = 0;
      if (f != nullptr && TTF_SizeUTF8(f, piece.c_str(), &w, &h) == 0) {
        width += static_cast<float>(w);
      }
    }
    return width;
  };
  const std::vector<std::string> lines = wrap_lines(key.text, static_cast<float>(key.wrap_width), measure);

  int ascent = 0;
  int line_skip = 0;
  for (int face = 0; face < kFaces; ++face) {
    // The CJK face's metrics count for every block, whichever faces its runs are in, so that a line of
    // Latin text is as tall beside a Chinese one as alone; they are read once a size, opening the face.
    if (face == kLatin && latin == nullptr) {
      continue;
    }
    if (const std::optional<FaceMetrics> m = metrics(face, size, key.bold)) {
      ascent = std::max(ascent, m->ascent);
      line_skip = std::max(line_skip, m->line_skip);
    }
  }

  // Each line as pieces rendered per run, placed side by side on one baseline.
  struct Piece {
    SurfacePtr surface;
    std::size_t line;
    int x;
    int y;
  };
  std::vector<Piece> pieces;
  std::vector<int> line_widths;
  int width = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    int x = 0;
    for (const TextRun& run : split_runs(line, kFaces, provides)) {
      const std::string piece(line.substr(run.begin, run.end - run.begin));
      TTF_Font* f = face_for(run.face);
      if (f == nullptr) {
        continue;
      }
      SurfacePtr s(TTF_RenderUTF8_Blended(f, piece.c_str(), SDL_Color{255, 255, 255, 255}));
      if (!s) {
        continue;
      }
      const int y = static_cast<int>(i) * line_skip + (ascent - TTF_FontAscent(f));
      const int w = s->w;
      pieces.push_back({std::move(s), i, x, y});
      x += w;
    }
    line_widths.push_back(x);
    width = std::max(width, x);
  }
  if (width <= 0 || pieces.empty()) {
    return {};
  }
  const int height = static_cast<int>(lines.size()) * line_skip;
  // Lines narrower than the block are aligned inside it.
  const auto line_offset = [&](std::size_t line) {
    const int free = width - line_widths[line];
    return key.align == engine::HAlign::center ? free / 2 : (key.align == engine::HAlign::right ? free : 0);
  };
  Block block;
  block.width = width;
  block.height = height;
  if (as_pixels_) {
    // SDL_ttf renders white with the coverage in alpha: the alpha bytes alone are the block. Each piece
    // is copied whole, clipped to the block, as the blit into a texture's canvas does.
    coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const Piece& piece : pieces) {
      SDL_Surface* s = piece.surface.get();
      if (SDL_LockSurface(s) != 0) {
        continue;
      }
      const int x0 = piece.x + line_offset(piece.line);
      const int left = std::max(0, -x0);
      const int right = std::min(s->w, width - x0);
      for (int row = 0; row < s->h && piece.y + row < height && left < right; ++row) {
        if (piece.y + row < 0) {
          continue;
        }
        const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                         static_cast<std::ptrdiff_t>(row) * s->pitch);
        Uint8* out = coverage.data() + static_cast<std::ptrdiff_t>(piece.y + row) * width + x0;
        for (int x = left; x < right; ++x) {
          out[x] = static_cast<Uint8>(in[x] >> 24U);
        }
      }
      SDL_UnlockSurface(s);
    }
    block.coverage = {coverage.data(), width, width, height};
    return block;
  }
  SurfacePtr canvas(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!canvas) {
    engine::log_warning(std::string("text surface could not be made: ") + SDL_GetError());
    return {};
  }
  for (Piece& piece : pieces) {
    // Runs never overlap and the block starts transparent, so the coverage is copied, not blended.
    SDL_SetSurfaceBlendMode(piece.surface.get(), SDL_BLENDMODE_NONE);
    SDL_Rect at{piece.x + line_offset(piece.line), piece.y, piece.surface->w, piece.surface->h};
    SDL_BlitSurface(piece.surface.get(), nullptr, canvas.get(), &at);
  }
  block.texture = SDL_CreateTextureFromSurface(renderer_, canvas.get());
  if (block.texture == nullptr) {
    engine::log_warning(std::string("text texture could not be made: ") + SDL_GetError());
    return {};
  }
  SDL_SetTextureBlendMode(block.texture, SDL_BLENDMODE_BLEND);
  return block;
}

}  // namespace platform
