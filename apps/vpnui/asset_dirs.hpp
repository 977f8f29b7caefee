// Where the program's assets are. An installed program (PREFIX/bin/vpnui) reads PREFIX/share/vpnui, found
// from the executable's own place, so a prefix can be moved whole; a program run from the build tree reads
// the source tree's layouts and the pictures the build rasterised.
#pragma once

#include <filesystem>

#include "engine/core/result.hpp"

namespace vpnui {

struct AssetDirs {
  /// The scene layouts and, in `prefabs`, their templates.
  std::filesystem::path layouts;
  /// The rasterised pictures: ui/, flags/ and tiles/.
  std::filesystem::path pictures;
  /// The demo services' sample catalogue.
  std::filesystem::path demo;
  /// The host contract.
  std::filesystem::path host;
};

/// The folder an installed program at `executable` reads its assets from: EXE_DIR/../share/vpnui.
std::filesystem::path installed_asset_root(const std::filesystem::path& executable);

/// The installed folders beside `executable` when they are there, else the build tree's (`source_assets`
/// holding layouts/, demo/ and host/, `built_pictures` the rasterised pictures). An error names every
/// place looked in when neither has the layouts.
engine::Result<AssetDirs> find_asset_dirs(const std::filesystem::path& executable,
                                          const std::filesystem::path& source_assets,
                                          const std::filesystem::path& built_pictures);

/// This process's executable (/proc/self/exe); empty when it cannot be read.
std::filesystem::path own_executable();

}  // namespace vpnui
