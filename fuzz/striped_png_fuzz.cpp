// libFuzzer target for the striped picture reader: the input is a picture file as the tile cache or the
// build would hand it over. The reader either refuses it or inflates its rows; never a crash, never a
// write outside the picture. Rows handed on one by one and kept as runs must give the very pixels that
// inflating them in place gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sdl/picture_runs.hpp"
#include "platform/sdl/striped_png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<platform::StripedPng> png =
      platform::find_stripes(std::string_view(reinterpret_cast<const char*>(data), size));
  // Pictures larger than this only take the fuzzer's time.
  constexpr std::size_t kMaxPixels = std::size_t{1} << 22;
  if (!png || static_cast<std::size_t>(png->width) * static_cast<std::size_t>(png->height) > kMaxPixels) {
    return 0;
  }
  const std::size_t pitch = static_cast<std::size_t>(png->width);
  std::vector<std::uint32_t> out(pitch * static_cast<std::size_t>(png->height));
  const bool inflated = platform::decode_stripes(*png, out.data(), pitch, 2);
  std::vector<platform::PictureRuns> stripes(png->starts.size());
  for (platform::PictureRuns& r : stripes) {
    r.width = png->width;
  }
  const bool handed = platform::decode_stripe_rows(*png, 2, [&](int stripe, int, const std::uint32_t* row) {
    return stripes[static_cast<std::size_t>(stripe)].append(row, pitch, 1, pitch);
  });
  if (handed != inflated) {
    __builtin_trap();
  }
  if (handed) {
    platform::PictureRuns runs;
    runs.width = png->width;
    for (const platform::PictureRuns& r : stripes) {
      runs.append(r);
    }
    if (platform::expand_all(runs) != out) {
      __builtin_trap();
    }
  }
  return 0;
}
