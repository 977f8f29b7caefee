// Localisation of one text label: the component holds the label's text in five languages, and when it
// first starts it puts in the one of the system language. `TextLanguage` copies the translation;
// `ValueTextLanguage` puts its `Value` into the translation in place of the text between its braces
// ("Version {0}" with the value 0.1.0 reads "Version 0.1.0"). An empty translation, or a language
// without one, leaves the label as it is; a ValueTextLanguage without a template for the language uses the
// English one, so that its value always shows. Adding one to a label in a layout is one line:
//   "components": {"TextLanguage": {"m_EnglishTxt": "Settings", "m_GermanTxt": "Einstellungen", ...}}
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/component.hpp"
#include "engine/text/system_language.hpp"

namespace engine {
class Label;
}

/// The five texts of a label, as the layout gives them.
struct Translations {
  std::string m_ChineseTxt;
  std::string m_EnglishTxt;
  std::string m_EstonianTxt;
  std::string m_FrenchTxt;
  std::string m_GermanTxt;

  /// The text for `language`, compared in the order English; Chinese, Chinese Simplified, Chinese
  /// Traditional; Estonian; French; German. Nothing for any other language.
  const std::string* choose(engine::SystemLanguage language) const;
};

/// `template_text` split at every "{" and "}": the first piece, `value`, then the third piece; nothing
/// when the template holds fewer than two braces.
std::optional<std::string> substitute_value(std::string_view template_text, std::string_view value);

class TextLanguage : public engine::Component, public Translations {
 public:
  /// The label on the same node, found at start; absent when the node has none.
  engine::Label* m_text = nullptr;

  /// Finds the label, then puts in the system language's text.
  void start() override;
  /// Chooses the system language's translation and applies it.
  void changeTxt();

 private:
  void doChange(const std::string& str);
};

class ValueTextLanguage : public engine::Component, public Translations {
 public:
  engine::Label* m_text = nullptr;
  /// Put into the translation in place of its braces.
  std::string Value;

  void start() override;
  /// Stores `value`, then re-applies the system language's template.
  void SetValue(std::string value);
  void changeTxt();

 private:
  void doChange(const std::string& str);
};
