// The system language: locale names to languages, the forms --language accepts, and where the language
// comes from (the override, then the host's locale, then the environment).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/locale/system_language.hpp"

namespace {

using engine::SystemLanguage;

// The rows pin how much of a locale name counts. An encoding or modifier changes nothing, so
// fr_CA@euro is still French. For zh the region decides: CN and SG give simplified, TW and HK
// traditional, and no region or MO gives plain Chinese. The language part is compared whole, which
// is why "english" and "dee" give Other and not English or German.
TEST(LocaleNames, EachNameStandsForItsLanguage) {
  struct Row {
    const char* name;
    SystemLanguage language;
  };
  const Row rows[] = {
      {"en", SystemLanguage::English},         {"en_GB.UTF-8", SystemLanguage::English},
      {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified}, {"zh_SG", SystemLanguage::ChineseSimplified},
      {"zh_TW.UTF-8", SystemLanguage::ChineseTraditional}, {"zh_HK", SystemLanguage::ChineseTraditional},
      {"zh_TW_#Hant", SystemLanguage::ChineseTraditional}, {"zh", SystemLanguage::Chinese},
      {"zh_MO", SystemLanguage::Chinese},      {"et_EE.UTF-8", SystemLanguage::Estonian},
      {"fr_FR.UTF-8", SystemLanguage::French}, {"fr_CA@euro", SystemLanguage::French},
      {"de", SystemLanguage::German},          {"de_AT.ISO-8859-1", SystemLanguage::German},
      {"es_ES.UTF-8", SystemLanguage::Other},  {"ja", SystemLanguage::Other},
      {"C", SystemLanguage::Other},            {"C.UTF-8", SystemLanguage::Other},
      {"POSIX", SystemLanguage::Other},        {"", SystemLanguage::Other},
      {"english", SystemLanguage::Other},      {"dee", SystemLanguage::Other},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::language_of_locale(row.name), row.language) << row.name;
  }
}

// Only the form is checked, not whether the language is known: es_ES.UTF-8 and ja pass here
// although they map to Other above. The refused names cover wrong case, a hyphen as separator, a
// part left empty after its separator, and a space in the encoding.
TEST(LocaleNames, TheCommandLineTakesPosixFormsAndRefusesTheRest) {
  for (const char* good : {"de", "zh_TW", "fr_FR.UTF-8", "es_ES.UTF-8", "ja", "C", "POSIX", "sr_RS@latin", "es_419",
                           "ast_ES.UTF-8"}) {
    EXPECT_TRUE(platform::check_locale_name(good)) << good;
  }
  for (const char* bad : {"german", "DE", "de-DE", "de_de", "de_", "de.", "de@", "_DE", "d", "de_DEU", "fr_FR.UTF 8",
                          "zh_TW.UTF-8@", "C.UTF-8x y"}) {
    const engine::Result<std::string> checked = platform::check_locale_name(bad);
    ASSERT_FALSE(checked) << bad;
    // The message has to quote the refused name, as in 'de-DE', so that the user sees which value
    // was wrong.
    EXPECT_NE(checked.error().find(std::string("'") + bad + "'"), std::string::npos) << checked.error();
  }
}

// Each test starts with the three variables unset, so the locale of the machine running it cannot
// change the outcome.
class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name); value != nullptr) {
        // The value is copied before the variable is unset, since the pointer from getenv need not
        // stay valid after that.
        saved_[name] = value;
      }
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : kNames) {
      ::unsetenv(name);
      // A variable that was unset before the test has no entry and stays unset; one that was set
      // but empty gets its empty value back.
      if (saved_.contains(name)) {
        ::setenv(name, saved_[name].c_str(), 1);
      }
    }
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::string> saved_;
};

// The variables are set from the weakest to the strongest, so each new value has to beat those
// already there.
TEST_F(Environment, TheFirstVariableSetAndNotEmptyDecides) {
  EXPECT_EQ(platform::environment_locale(), "");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(platform::environment_locale(), "de_DE.UTF-8");
  ::setenv("LC_MESSAGES", "fr_FR", 1);
  EXPECT_EQ(platform::environment_locale(), "fr_FR");
  ::setenv("LC_ALL", "", 1);
  EXPECT_EQ(platform::environment_locale(), "fr_FR") << "an empty LC_ALL counts as unset";
  ::setenv("LC_ALL", "et_EE", 1);
  EXPECT_EQ(platform::environment_locale(), "et_EE");
}

TEST_F(Environment, TheOverrideWinsThenTheHostThenTheEnvironment) {
  ::setenv("LANG", "fr_FR.UTF-8", 1);
  std::optional<std::string> host;
  // The lambda reads host by reference, so the assignment further down reaches both sources
  // without building them again. While host is empty, plain falls back to LANG.
  const platform::SystemLanguageSource plain(std::nullopt, [&host] { return host; });
  const platform::SystemLanguageSource overridden("de", [&host] { return host; });
  EXPECT_EQ(plain.current(), SystemLanguage::French);
  EXPECT_EQ(overridden.current(), SystemLanguage::German);
  host = "zh_CN";
  EXPECT_EQ(plain.current(), SystemLanguage::ChineseSimplified) << "asked afresh at every call";
  EXPECT_EQ(overridden.current(), SystemLanguage::German);
}

}  // namespace
