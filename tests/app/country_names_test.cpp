/*
 * Checks country_name in both its forms, the one that takes only a code and the one that also
 * takes a language. The first test walks the flag pictures in the build's asset folder, so a flag
 * added without a name fails here; the other two compare fixed tables of codes and expected names.
 * An unknown or malformed code is expected to give the empty text.
 */
#include "src/i18n/country_names.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(CountryNames, EveryCountryWithAFlagHasItsName) {
  // The flag pictures the build made, one per code; the flag set's two non-country pictures have no name.
  const std::set<std::string> not_countries{"EO", "ZZ"};
  int countries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VPNUI_BINARY_DIR "/assets/flags")) {
    const std::string code = entry.path().stem().string();
    if (not_countries.contains(code)) {
      EXPECT_EQ(country_name(code), "") << code;
      continue;
    }
    ++countries;
    EXPECT_NE(country_name(code), "") << code;
  }
  // The floor keeps the test from passing on an empty or half-filled folder, where few names or
  // none would have been checked.
  EXPECT_GE(countries, 249);
}

TEST(CountryNames, LooksUpTwoLetterCodesInEitherCase) {
  struct Row {
    const char* code;
    const char* name;
  };
  const Row rows[] = {
      {"de", "Germany"},
      {"DE", "Germany"},
      {"Us", "United States"},
      {"gb", "United Kingdom"},
      {"ax", "\u00c5land Islands"},
      {"eu", "European Union"},
      {"AD", "Andorra"},
      {"zw", "Zimbabwe"},
      {"xx", ""},
      {"", ""},
      {"u", ""},
      {"usa", ""},
      {"u1", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(country_name(row.code), row.name) << '"' << row.code << '"';
  }
}

}  // namespace

namespace {

// The three Chinese settings share one name, Other gets the English one, and an unknown code stays
// empty in German too.
TEST(CountryNames, FollowTheLanguageAndFallBackToEnglish) {
  using engine::SystemLanguage;
  struct Row {
    const char* code;
    SystemLanguage language;
    const char* name;
  };
  const Row rows[] = {
      {"de", SystemLanguage::German, "Deutschland"},
      {"de", SystemLanguage::French, "Allemagne"},
      {"de", SystemLanguage::Estonian, "Saksamaa"},
      {"de", SystemLanguage::ChineseSimplified, "\u5fb7\u56fd"},
      {"de", SystemLanguage::ChineseTraditional, "\u5fb7\u56fd"},
      {"de", SystemLanguage::Chinese, "\u5fb7\u56fd"},
      {"de", SystemLanguage::Other, "Germany"},
      {"JP", SystemLanguage::German, "Japan"},
      {"us", SystemLanguage::French, "\u00c9tats-Unis"},
      {"eu", SystemLanguage::German, "Europ\u00e4ische Union"},
      {"xx", SystemLanguage::German, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(country_name(row.code, row.language), row.name)
        << row.code << " in language " << static_cast<int>(row.language);
  }
}

}  // namespace
