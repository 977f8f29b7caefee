/*
 * Finds the locale name to use and turns it into one of the engine's system languages.
 * SystemLanguageSource::current takes the first name that its sources offer and hands it to
 * language_of_locale, which splits it and searches a table. check_locale_name is a separate,
 * stricter gate: the lookup never calls it, so a malformed name simply gets whatever its language
 * part matches, or Other.
 */
#include "platform/locale/system_language.hpp"

#include <array>
#include <cstdlib>

namespace platform {
namespace {

// True for empty text, so callers test for emptiness or length themselves.
bool all_of(std::string_view text, bool (*is)(char)) {
  for (const char ch : text) {
    if (!is(ch)) {
      return false;
    }
  }
  return true;
}

bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool is_upper(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_name(char ch) { return is_lower(ch) || is_upper(ch) || is_digit(ch) || ch == '-' || ch == '_'; }

struct LocaleParts {
  std::string_view language;
  std::string_view territory;
};

// Language and territory of a locale name; the codeset and modifier play no part in the language.
LocaleParts parts_of(std::string_view name) {
  // Cutting first keeps a '_' in the codeset or modifier from being taken for the territory's;
  // with neither mark present the whole name stays.
  name = name.substr(0, name.find_first_of(".@"));
  const std::size_t bar = name.find('_');
  if (bar == std::string_view::npos) {
    return {name, {}};
  }
  const std::string_view rest = name.substr(bar + 1);
  // A host's locale may carry a script or variant after the territory ("zh_TW_#Hant").
  return {name.substr(0, bar), rest.substr(0, rest.find('_'))};
}

// A row without a territory matches every name of its language, so it must come after that
// language's territory rows; placed first, it would turn zh_TW into plain Chinese.
struct LanguageRow {
  std::string_view language;
  std::string_view territory;  ///< empty: any territory
  engine::SystemLanguage code;
};

// The first row that matches decides.
constexpr std::array kLanguages{
    LanguageRow{"en", "", engine::SystemLanguage::English},
    LanguageRow{"zh", "CN", engine::SystemLanguage::ChineseSimplified},
    LanguageRow{"zh", "SG", engine::SystemLanguage::ChineseSimplified},
    LanguageRow{"zh", "TW", engine::SystemLanguage::ChineseTraditional},
    LanguageRow{"zh", "HK", engine::SystemLanguage::ChineseTraditional},
    LanguageRow{"zh", "", engine::SystemLanguage::Chinese},
    LanguageRow{"et", "", engine::SystemLanguage::Estonian},
    LanguageRow{"fr", "", engine::SystemLanguage::French},
    LanguageRow{"de", "", engine::SystemLanguage::German},
};

}  // namespace

engine::SystemLanguage language_of_locale(std::string_view name) {
  const LocaleParts parts = parts_of(name);
  for (const LanguageRow& row : kLanguages) {
    // The comparison is exact and case-sensitive: "zh_tw" misses the TW row and falls to plain
    // Chinese, while "C" and an empty name reach Other.
    if (row.language == parts.language && (row.territory.empty() || row.territory == parts.territory)) {
      return row.code;
    }
  }
  return engine::SystemLanguage::Other;
}

engine::Result<std::string> check_locale_name(std::string_view name) {
  const auto refuse = [name] {
    return engine::failed("'" + std::string(name) +
                          "' is not a locale name (a language such as de, zh_TW or fr_FR.UTF-8, or C)");
  };
  if (name == "C" || name == "POSIX") {
    return std::string(name);
  }
  std::string_view rest = name;
  // Parts are peeled off from the right: "fr_FR.UTF-8@euro" loses "euro", then "UTF-8", then "FR",
  // and leaves "fr" for the last check.
  if (const std::size_t at = rest.find('@'); at != std::string_view::npos) {
    const std::string_view modifier = rest.substr(at + 1);
    if (modifier.empty() || !all_of(modifier, is_name)) {
      return refuse();
    }
    rest = rest.substr(0, at);
  }
  if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
    const std::string_view codeset = rest.substr(dot + 1);
    if (codeset.empty() || !all_of(codeset, is_name)) {
      return refuse();
    }
    rest = rest.substr(0, dot);
  }
  std::string_view language = rest;
  if (const std::size_t bar = rest.find('_'); bar != std::string_view::npos) {
    const std::string_view territory = rest.substr(bar + 1);
    const bool letters = territory.size() == 2 && all_of(territory, is_upper);
    const bool digits = territory.size() == 3 && all_of(territory, is_digit);
    if (!letters && !digits) {
      return refuse();
    }
    language = rest.substr(0, bar);
  }
  // The length test also refuses an empty name and one that starts with '_'.
  if (language.size() < 2 || language.size() > 3 || !all_of(language, is_lower)) {
    return refuse();
  }
  return std::string(name);
}

std::string environment_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

engine::SystemLanguage SystemLanguageSource::current() const {
  // A set override decides even when its language is not in the table: the answer is then Other,
  // with no fall back to the host.
  if (override_) {
    return language_of_locale(*override_);
  }
  if (host_locale_) {
    // Only a missing value moves on to the environment; an empty string from the host still counts
    // as its answer.
    if (std::optional<std::string> host = host_locale_(); host) {
      return language_of_locale(*host);
    }
  }
  return language_of_locale(environment_locale());
}

}  // namespace platform
