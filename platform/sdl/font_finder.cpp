#include "platform/sdl/font_finder.hpp"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};

// Lookups and their release, which frees what a lookup running at the same time on another thread (a
// second window's) would still be reading, take turns.
std::mutex& lookups() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

FontFile find_font(const std::string& family_or_file, bool bold, const std::string& lang) {
  if (family_or_file.find('/') != std::string::npos) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(family_or_file, ec)) {
      throw std::runtime_error("font file " + family_or_file + " does not exist");
    }
    return {family_or_file, 0, false};
  }
  const std::lock_guard lock(lookups());
  // The process-wide configuration is loaded once and kept until release_font_lookups: loading one
  // costs more than a first frame.
  if (FcInit() == FcFalse) {
    throw std::runtime_error("fontconfig could not be loaded to find font " + family_or_file);
  }
  const std::unique_ptr<FcPattern, PatternDeleter> pattern(
      FcNameParse(reinterpret_cast<const FcChar8*>(family_or_file.c_str())));
  if (!pattern) {
    throw std::runtime_error("bad font name " + family_or_file);
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  if (!lang.empty()) {
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
  }
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    throw std::runtime_error("no font found for " + family_or_file);
  }
  FontFile found{reinterpret_cast<const char*>(file), 0, false};
  int index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) {
    found.index = index;
  }
  int weight = FC_WEIGHT_REGULAR;
  if (FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight) == FcResultMatch) {
    found.bold = weight >= FC_WEIGHT_BOLD;
  }
  return found;
}

void release_font_lookups() {
  const std::lock_guard lock(lookups());
  FcFini();
}

}  // namespace platform
