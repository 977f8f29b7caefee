/*
 * Registers the two label components and applies their translations. In both, start fetches the
 * label and changeTxt picks a text through the shared choose; TextLanguage then sets it as it is,
 * while ValueTextLanguage first runs it through substitute_value. Without a label on the node,
 * nothing is written.
 */
#include "src/i18n/text_language.hpp"

#include <utility>
#include <vector>

#include "engine/layout/component_types.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/register_components.hpp"
#include "src/i18n/language_manager.hpp"

namespace {

// The texts are declared in the base Translations, so &T::m_ChineseTxt is a pointer to a member of
// that base and not of T; the value type is therefore spelled out.
template <class T>
engine::Describe<T>& with_translations(engine::Describe<T>& describe) {
  return describe.template value<std::string>("m_ChineseTxt", &T::m_ChineseTxt)
      .template value<std::string>("m_EnglishTxt", &T::m_EnglishTxt)
      .template value<std::string>("m_EstonianTxt", &T::m_EstonianTxt)
      .template value<std::string>("m_FrenchTxt", &T::m_FrenchTxt)
      .template value<std::string>("m_GermanTxt", &T::m_GermanTxt);
}

}  // namespace

void describe_text_languages(engine::ComponentTypes& types) {
  engine::Describe<TextLanguage> text("TextLanguage");
  types.add(with_translations(text).op("changeTxt", &TextLanguage::changeTxt).done());
  engine::Describe<ValueTextLanguage> value("ValueTextLanguage");
  types.add(with_translations(value).value("Value", &ValueTextLanguage::Value).op("changeTxt", &ValueTextLanguage::changeTxt).done());
}

// The pointer refers to a member of this object and lives no longer than it. A blank translation
// comes back as a pointer to an empty string, not as nullptr, so callers check for both.
const std::string* Translations::choose(engine::SystemLanguage language) const {
  using engine::SystemLanguage;
  switch (language) {
    case SystemLanguage::English:
      return &m_EnglishTxt;
    case SystemLanguage::Chinese:
    case SystemLanguage::ChineseSimplified:
    case SystemLanguage::ChineseTraditional:
      return &m_ChineseTxt;
    case SystemLanguage::Estonian:
      return &m_EstonianTxt;
    case SystemLanguage::French:
      return &m_FrenchTxt;
    case SystemLanguage::German:
      return &m_GermanTxt;
    case SystemLanguage::Other:
      break;
  }
  return nullptr;
}

std::optional<std::string> substitute_value(std::string_view template_text, std::string_view value) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  // The index runs one past the last character so that the final piece is stored too. "Version
  // {0}" splits at 8, 10 and the end, 11, into "Version ", "0" and an empty third piece.
  for (std::size_t i = 0; i <= template_text.size(); ++i) {
    if (i == template_text.size() || template_text[i] == '{' || template_text[i] == '}') {
      pieces.push_back(template_text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  if (pieces.size() < 3) {
    return std::nullopt;
  }
  // Pieces after the third are dropped, so "{0} of {1}" with the value 5 gives "5 of ".
  return std::string(pieces[0]) + std::string(value) + std::string(pieces[2]);
}

void TextLanguage::start() {
  m_text = node().get_component<engine::Label>();
  changeTxt();
}

void TextLanguage::changeTxt() {
  if (const std::string* chosen = choose(LanguageManager::Instance().getLanguage()); chosen != nullptr) {
    doChange(*chosen);
  }
}

void TextLanguage::doChange(const std::string& str) {
  if (!str.empty() && m_text != nullptr) {
    m_text->set_text(str);
  }
}

void ValueTextLanguage::start() {
  m_text = node().get_component<engine::Label>();
  changeTxt();
}

// May be called before start: the value is kept, and start shows it once the label is found.
void ValueTextLanguage::SetValue(std::string value) {
  Value = std::move(value);
  changeTxt();
}

// A language without a template of its own takes the English one, so that the value always shows.
void ValueTextLanguage::changeTxt() {
  const std::string* chosen = choose(LanguageManager::Instance().getLanguage());
  doChange(chosen != nullptr && !chosen->empty() ? *chosen : m_EnglishTxt);
}

void ValueTextLanguage::doChange(const std::string& str) {
  if (str.empty() || m_text == nullptr) {
    return;
  }
  // A template with too few braces yields nothing, and the label keeps its text.
  if (std::optional<std::string> text = substitute_value(str, Value); text) {
    m_text->set_text(std::move(*text));
  }
}
