#include "engine/ui/region.hpp"

#include <algorithm>

namespace engine {
namespace {

struct Span {
  float begin;
  float end;
  friend bool operator==(const Span&, const Span&) = default;
};

// One side's rectangles walked band by band from the top: the band edges are every top and bottom of
// both sides, so a rectangle begun at or above a band and not ended by it covers the whole band.
class Sweep {
 public:
  void reset(std::span<const ScreenRect> rects) {
    rects_.clear();
    active_.clear();
    next_ = 0;
    for (const ScreenRect& r : rects) {
      if (!r.empty()) {
        rects_.push_back(r);
      }
    }
    std::stable_sort(rects_.begin(), rects_.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.y < b.y; });
  }

  /// The spans over the band from `top`, sorted and joined where they touch or overlap.
  void spans(float top, std::vector<Span>& out) {
    while (next_ < rects_.size() && rects_[next_].y <= top) {
      active_.push_back(rects_[next_++]);
    }
    std::erase_if(active_, [top](const ScreenRect& r) { return r.bottom() <= top; });
    out.clear();
    for (const ScreenRect& r : active_) {
      out.push_back({r.x, r.right()});
    }
    std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
      if (out[i].begin <= out[kept].end) {
        out[kept].end = std::max(out[kept].end, out[i].end);
      } else {
        out[++kept] = out[i];
      }
    }
    if (!out.empty()) {
      out.resize(kept + 1);
    }
  }

 private:
  std::vector<ScreenRect> rects_;
  std::size_t next_ = 0;
  std::vector<ScreenRect> active_;
};

// The spans of the band where `keep(in_a, in_b)` holds.
template <class Keep>
void combine_spans(const std::vector<Span>& a, const std::vector<Span>& b, Keep keep, std::vector<float>& edges,
                   std::vector<Span>& out) {
  out.clear();
  edges.clear();
  for (const Span& s : a) {
    edges.insert(edges.end(), {s.begin, s.end});
  }
  for (const Span& s : b) {
    edges.insert(edges.end(), {s.begin, s.end});
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const auto inside = [](const std::vector<Span>& spans, float at) {
    return std::any_of(spans.begin(), spans.end(), [at](const Span& s) { return s.begin <= at && at < s.end; });
  };
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    if (!keep(inside(a, edges[i]), inside(b, edges[i]))) {
      continue;
    }
    if (!out.empty() && out.back().end == edges[i]) {
      out.back().end = edges[i + 1];
    } else {
      out.push_back({edges[i], edges[i + 1]});
    }
  }
}

// The lists one combine works in, kept from call to call: damage is worked out many times a frame, and
// each call would otherwise allocate about ten lists.
struct Scratch {
  std::vector<float> ys;
  Sweep sweep_a;
  Sweep sweep_b;
  std::vector<Span> in_a;
  std::vector<Span> in_b;
  std::vector<Span> spans;
  std::vector<float> edges;
  std::vector<Span> previous;
  std::vector<ScreenRect> out;
};

// The banded rectangles of the set where `keep(in a, in b)` holds, in a list that lasts until the next call.
template <class Keep>
const std::vector<ScreenRect>& combine(std::span<const ScreenRect> a, std::span<const ScreenRect> b, Keep keep) {
  thread_local Scratch scratch;
  auto& [ys, sweep_a, sweep_b, in_a, in_b, spans, edges, previous, out] = scratch;
  ys.clear();
  previous.clear();
  out.clear();
  for (const auto* side : {&a, &b}) {
    for (const ScreenRect& r : *side) {
      if (!r.empty()) {
        ys.insert(ys.end(), {r.y, r.bottom()});
      }
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  sweep_a.reset(a);
  sweep_b.reset(b);
  std::size_t previous_start = 0;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const float top = ys[i];
    const float bottom = ys[i + 1];
    sweep_a.spans(top, in_a);
    sweep_b.spans(top, in_b);
    combine_spans(in_a, in_b, keep, edges, spans);
    // A band that continues the one above with the same spans lengthens its rectangles.
    if (!spans.empty() && spans == previous && !out.empty() && out.back().bottom() == top) {
      for (std::size_t k = previous_start; k < out.size(); ++k) {
        out[k].h = bottom - out[k].y;
      }
      continue;
    }
    previous_start = out.size();
    for (const Span& s : spans) {
      out.push_back({s.begin, top, s.end - s.begin, bottom - top});
    }
    previous = spans;
  }
  return out;
}

}  // namespace

Region::Region(const ScreenRect& rect) {
  if (!rect.empty()) {
    rects_.push_back(rect);
  }
}

Region Region::of(std::span<const ScreenRect> rects) {
  Region region;
  region.rects_ = combine(rects, {}, [](bool a, bool) { return a; });
  return region;
}

void Region::unite(const Region& other) {
  if (other.empty()) {
    return;
  }
  if (empty()) {
    rects_ = other.rects_;
    return;
  }
  assign(combine(rects_, other.rects_, [](bool a, bool b) { return a || b; }));
}

void Region::subtract(const Region& other) {
  if (empty() || other.empty() || !bounds().intersects(other.bounds())) {
    return;
  }
  assign(combine(rects_, other.rects_, [](bool a, bool b) { return a && !b; }));
}

void Region::intersect(const ScreenRect& rect) {
  const ScreenRect whole = bounds();
  if (whole.intersected(rect) == whole) {
    return;
  }
  const ScreenRect cut[] = {rect};
  assign(combine(rects_, cut, [](bool a, bool b) { return a && b; }));
}

void Region::assign(const std::vector<ScreenRect>& rects) { rects_.assign(rects.begin(), rects.end()); }

ScreenRect Region::bounds() const {
  ScreenRect all;
  for (const ScreenRect& r : rects_) {
    all = all.united(r);
  }
  return all;
}

float Region::area() const {
  float sum = 0.0F;
  for (const ScreenRect& r : rects_) {
    sum += r.area();
  }
  return sum;
}

bool Region::intersects(const ScreenRect& rect) const {
  return std::any_of(rects_.begin(), rects_.end(), [&](const ScreenRect& r) { return r.intersects(rect); });
}

}  // namespace engine
