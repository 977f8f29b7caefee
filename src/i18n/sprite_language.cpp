/*
 * Registers the component's fields and its changeSp operation, and swaps the image's picture for
 * the one that suits the language. start has to fetch the image before changeSp runs, because
 * doChange gives up without one. LanguageManager supplies both the language and the picture store
 * used for resizing.
 */
#include "src/i18n/sprite_language.hpp"

#include "engine/layout/component_types.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/resources.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/register_components.hpp"
#include "src/i18n/language_manager.hpp"

engine::ComponentType describe_sprite_language() {
  return engine::Describe<SpriteLanguage>("SpriteLanguage")
      .value("isNative", &SpriteLanguage::isNative)
      .value("m_ChineseSp", &SpriteLanguage::m_ChineseSp)
      .value("m_EnglishSp", &SpriteLanguage::m_EnglishSp)
      .value("m_EstonianSp", &SpriteLanguage::m_EstonianSp)
      .value("m_FrenchSp", &SpriteLanguage::m_FrenchSp)
      .value("m_GermanSp", &SpriteLanguage::m_GermanSp)
      .op("changeSp", &SpriteLanguage::changeSp)
      .done();
}

void SpriteLanguage::start() {
  m_image = node().get_component<engine::Image>();
  changeSp();
}

void SpriteLanguage::changeSp() {
  using engine::SystemLanguage;
  const LanguageManager& languages = LanguageManager::Instance();
  const SystemLanguage language = languages.getLanguage();
  if (language == SystemLanguage::English) {
    doChange(m_EnglishSp);
  } else if (languages.IsChinese()) {
    doChange(m_ChineseSp);
  } else if (language == SystemLanguage::Estonian) {
    doChange(m_EstonianSp);
  } else if (language == SystemLanguage::French) {
    doChange(m_FrenchSp);
  } else if (language == SystemLanguage::German) {
    doChange(m_GermanSp);
  }
}

void SpriteLanguage::doChange(const std::string& sp) {
  // This also covers changeSp being run before start, when m_image is still null.
  if (sp.empty() || m_image == nullptr) {
    return;
  }
  m_image->set_picture(sp);
  // The size step comes after the new picture is set, so that it is not taken from the old one.
  // With isNative set but no store, the picture still changes and the size stays.
  if (engine::PictureStore* pictures = LanguageManager::Instance().Pictures(); isNative && pictures != nullptr) {
    engine::set_native_size(*m_image, *pictures);
  }
}
