// Finds font files through fontconfig, so that faces are named by family ("Noto Sans") and a setting may
// name either a family or a file.
#pragma once

#include <string>

namespace platform {

struct FontFile {
  std::string path;
  /// Face index inside a font collection (.ttc).
  int index = 0;
  /// The face is drawn bold by design (no synthetic emboldening needed).
  bool bold = false;
};

/// The file for `family_or_file` (taken as a file when it holds a '/'), preferring a bold face when
/// `bold` is set and one covering the language `lang` (e.g. "zh-cn") when it is not empty. Throws
/// std::runtime_error naming the font when no file can be found.
FontFile find_font(const std::string& family_or_file, bool bold, const std::string& lang = "");

/// Lets go of fontconfig's configuration and the font caches it maps, once a run's faces are found: they
/// are kept for the next lookup, which a run that has its faces never makes (one would load them anew).
/// Safe beside lookups on other threads, which wait for it or it for them.
void release_font_lookups();

}  // namespace platform
