// libFuzzer target for the striped picture reader: the input is a picture file as the tile cache or the
// build would hand it over. The reader either refuses it or inflates its rows; never a crash, never a
// write outside the picture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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
  platform::decode_stripes(*png, out.data(), pitch, 2);
  return 0;
}
