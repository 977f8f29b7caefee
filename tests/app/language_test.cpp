// The localisation components: the order the system language is compared in, empty translations left
// alone, the brace rule of value templates, the English template for a language without one, and pictures
// put on the UI image with or without its native size.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/ui/resources.hpp"
#include "src/i18n/language_manager.hpp"
#include "src/i18n/sprite_language.hpp"
#include "src/i18n/text_language.hpp"
#include "tests/app/app_fixture.hpp"

namespace {

using engine::SystemLanguage;

// Checks how texts and pictures follow the system language. The first test calls substitute_value
// directly: a template is cut at its braces and the value goes between the first and third pieces,
// so fewer than two braces give no text. The other tests use the Localisation fixture, which feeds
// its own language variable to LanguageManager, builds inactive nodes with a label or image and a
// localising component, and activates them so that the component starts in the next frame.
TEST(ValueTemplate, SplitsAtEveryBraceAndKeepsTheFirstAndThirdPieces) {
  struct Row {
    const char* name;
    const char* templ;
    std::optional<std::string> text;
  };
  const Row rows[] = {
      {"trailing value", "Server: {0}", "Server: V"},
      {"leading value", "{v} kb/s", "V kb/s"},
      {"later pieces dropped", "a{b}c{d}e", "aVc"},
      {"braces in either order", "a}b{c", "aVc"},
      {"empty braces", "a{}c", "aVc"},
      {"no brace at all", "no brace at all", std::nullopt},
      {"a single brace", "a single { only", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(substitute_value(row.templ, "V"), row.text);
  }
}

class Localisation : public app_test::AppTest {
 protected:
  void SetUp() override {
    StartBare();
    // The source reads the fixture's member each time it is asked, so a test switches the system
    // language by assigning to language.
    LanguageManager::Instance().SetSource([this] { return language; });
  }
  // The node stays inactive while a test fills in its translations, because the component
  // localises the label at its start. The counter keeps the root names apart when a test makes
  // several nodes.
  engine::Node& Labelled(const std::string& text) {
    engine::Node& node = engine.tree().add_root("Labelled" + std::to_string(++made_));
    node.set_active(false);
    node.add_component<engine::Label>().set_text(text);
    return node;
  }
  // Each field gets a text of its own, so the label tells which one was read.
  static void Fill(Translations& t) {
    t.m_ChineseTxt = "zh";
    t.m_EnglishTxt = "en";
    t.m_EstonianTxt = "et";
    t.m_FrenchTxt = "fr";
    t.m_GermanTxt = "de";
  }
  /// Activates the node and runs a frame, in which its components start.
  std::string Shown(engine::Node& node) {
    node.set_active(true);
    engine.run_frame();
    return node.get_component<engine::Label>()->text();
  }

  SystemLanguage language = SystemLanguage::English;
  int made_ = 0;
};

TEST_F(Localisation, EachSystemLanguagePicksItsTextAndAnyOtherLeavesTheLayoutText) {
  struct Row {
    SystemLanguage language;
    const char* text;
  };
  for (const Row& row : {Row{SystemLanguage::English, "en"}, Row{SystemLanguage::Chinese, "zh"},
                         Row{SystemLanguage::ChineseSimplified, "zh"}, Row{SystemLanguage::ChineseTraditional, "zh"},
                         Row{SystemLanguage::Estonian, "et"}, Row{SystemLanguage::French, "fr"},
                         Row{SystemLanguage::German, "de"}, Row{SystemLanguage::Other, "laid out"}}) {
    SCOPED_TRACE(row.text);
    language = row.language;
    engine::Node& node = Labelled("laid out");
    Fill(node.add_component<TextLanguage>());
    EXPECT_EQ(Shown(node), row.text);
    // Only the three Chinese settings expect zh, so the expected text also gives the expected
    // answer of IsChinese.
    EXPECT_EQ(LanguageManager::Instance().IsChinese(), std::string(row.text) == "zh");
  }
}

TEST_F(Localisation, AnEmptyTranslationLeavesTheLayoutText) {
  language = SystemLanguage::German;
  engine::Node& node = Labelled("laid out");
  TextLanguage& text = node.add_component<TextLanguage>();
  Fill(text);
  text.m_GermanTxt.clear();
  EXPECT_EQ(Shown(node), "laid out");
}

TEST_F(Localisation, TheLabelIsLocalisedOnceWhenItFirstShows) {
  language = SystemLanguage::French;
  engine::Node& node = Labelled("laid out");
  Fill(node.add_component<TextLanguage>());
  EXPECT_EQ(node.get_component<engine::Label>()->text(), "laid out") << "nothing before it shows";
  EXPECT_EQ(Shown(node), "fr");
  language = SystemLanguage::German;
  // Hiding and showing the node offers a second chance to localise, but the component has already
  // started and keeps fr.
  node.set_active(false);
  EXPECT_EQ(Shown(node), "fr") << "a later change of language is not followed";
  // changeTxt applies the current language at once, without a frame in between.
  node.get_component<TextLanguage>()->changeTxt();
  EXPECT_EQ(node.get_component<engine::Label>()->text(), "de") << "unless asked again";
}

TEST_F(Localisation, AValueSetBeforeTheStartShowsOnceTheLabelShows) {
  language = SystemLanguage::Estonian;
  engine::Node& node = Labelled("laid out");
  ValueTextLanguage& value = node.add_component<ValueTextLanguage>();
  value.m_EnglishTxt = "Version {0}";
  value.m_EstonianTxt = "Versioon {0}";
  // Before the start, SetValue only keeps the value and the label is untouched; after the start,
  // it rewrites the label at once, as the second call shows.
  value.SetValue("1.2");
  EXPECT_EQ(node.get_component<engine::Label>()->text(), "laid out");
  EXPECT_EQ(Shown(node), "Versioon 1.2");
  value.SetValue("1.3");
  EXPECT_EQ(node.get_component<engine::Label>()->text(), "Versioon 1.3");
}

// German has a template field that is left empty here, and it falls back to English just as Other
// does. TextLanguage differs: it leaves the layout text in both cases.
TEST_F(Localisation, AValueShowsInEnglishWhereTheLanguageHasNoTemplate) {
  for (const SystemLanguage row : {SystemLanguage::Other, SystemLanguage::German}) {
    language = row;
    engine::Node& node = Labelled("laid out");
    ValueTextLanguage& value = node.add_component<ValueTextLanguage>();
    value.m_EnglishTxt = "{v} kb/s";
    // The field is set directly, without SetValue, and the start picks it up.
    value.Value = "12";
    EXPECT_EQ(Shown(node), "12 kb/s");
  }
}

TEST_F(Localisation, ATemplateWithoutBracesLeavesTheLabel) {
  language = SystemLanguage::English;
  engine::Node& node = Labelled("laid out");
  ValueTextLanguage& value = node.add_component<ValueTextLanguage>();
  value.m_EnglishTxt = "no brace at all";
  value.Value = "V";
  EXPECT_EQ(Shown(node), "laid out");
}

TEST_F(Localisation, APictureGoesOnTheImageAndTakesItsNativeSizeOnlyWhenAskedTo) {
  engine::PictureStore pictures(VPNUI_BINARY_DIR "/assets");
  LanguageManager::Instance().SetPictures(&pictures);
  const std::optional<engine::Vec2> native = pictures.native_size("Texture/UI/app_icon");
  ASSERT_TRUE(native);
  for (const bool is_native : {false, true}) {
    SCOPED_TRACE(is_native ? "native size" : "laid-out size");
    language = SystemLanguage::ChineseTraditional;
    engine::Node& node = engine.tree().add_root("Picture");
    node.set_active(false);
    // This size has to differ from the picture's native one, or the two rounds could not be told
    // apart.
    node.set_size({10.0F, 20.0F});
    node.add_component<engine::Image>().set_picture("Texture/UI/menu");
    SpriteLanguage& sprite = node.add_component<SpriteLanguage>();
    sprite.isNative = is_native;
    sprite.m_EnglishSp = "Texture/UI/about";
    sprite.m_ChineseSp = "Texture/UI/app_icon";
    node.set_active(true);
    engine.run_frame();
    EXPECT_EQ(node.get_component<engine::Image>()->picture(), "Texture/UI/app_icon");
    EXPECT_EQ(node.size().x, is_native ? native->x : 10.0F);
    EXPECT_EQ(node.size().y, is_native ? native->y : 20.0F);
    // The next round adds a root with the same name, so this one is destroyed and a frame is run
    // to carry that out.
    node.destroy();
    engine.run_frame();
  }
}

// Other has no picture of its own and French is given none. The English picture is set but must
// not step in, unlike the English template of a value text.
TEST_F(Localisation, AnotherLanguageOrAMissingPictureLeavesTheImage) {
  for (const SystemLanguage row : {SystemLanguage::Other, SystemLanguage::French}) {
    language = row;
    engine::Node& node = engine.tree().add_root("Picture" + std::to_string(++made_));
    node.set_active(false);
    node.add_component<engine::Image>().set_picture("Texture/UI/menu");
    SpriteLanguage& sprite = node.add_component<SpriteLanguage>();
    sprite.m_EnglishSp = "Texture/UI/about";
    sprite.m_GermanSp = "Texture/UI/about";
    node.set_active(true);
    engine.run_frame();
    EXPECT_EQ(node.get_component<engine::Image>()->picture(), "Texture/UI/menu");
  }
}

}  // namespace
