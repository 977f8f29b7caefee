/*
 * Looks up a country's display name in a constant table that is compiled in. The code is brought
 * to upper case, found by binary search, and the language then picks one column of the row.
 * Unknown codes and codes of the wrong length give an empty view.
 */
#include "src/i18n/country_names.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

#include "src/i18n/language_manager.hpp"

namespace {

struct CountryName {
  std::string_view code;
  /// English, Chinese simplified, Estonian, French, German.
  std::array<std::string_view, 5> names;
};

// Sorted by code, so that a lookup is a binary search.
constexpr CountryName kNames[] = {
#include "src/i18n/country_names_table.inc"
};

// An out-of-order row stops the build here; otherwise the binary search could miss codes that are
// present.
static_assert(std::ranges::is_sorted(kNames, {}, &CountryName::code));

// The indexes must follow the order of CountryName::names.
std::size_t Column(engine::SystemLanguage language) {
  using engine::SystemLanguage;
  switch (language) {
    case SystemLanguage::Chinese:
    case SystemLanguage::ChineseSimplified:
    case SystemLanguage::ChineseTraditional:
      return 1;
    case SystemLanguage::Estonian:
      return 2;
    case SystemLanguage::French:
      return 3;
    case SystemLanguage::German:
      return 4;
    case SystemLanguage::English:
    case SystemLanguage::Other:
      break;
  }
  return 0;
}

}  // namespace

std::string_view country_name(std::string_view code, engine::SystemLanguage language) {
  if (code.size() != 2) {
    return {};
  }
  // toupper is undefined for negative values, which a plain char may hold, hence the casts.
  const std::array<char, 2> upper{static_cast<char>(std::toupper(static_cast<unsigned char>(code[0]))),
                                  static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])))};
  const std::string_view key(upper.data(), upper.size());
  const auto* found = std::ranges::lower_bound(kNames, key, {}, &CountryName::code);
  if (found == std::end(kNames) || found->code != key) {
    return {};
  }
  return found->names[Column(language)];
}

std::string_view localised_country_name(std::string_view code) {
  return country_name(code, LanguageManager::Instance().getLanguage());
}
