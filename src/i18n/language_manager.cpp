/*
 * Resolves the language through the stored source function and derives the Chinese test from that
 * answer.
 */
#include "src/i18n/language_manager.hpp"

engine::SystemLanguage LanguageManager::getLanguage() const {
  // Calling an empty std::function would throw std::bad_function_call.
  return source_ ? source_() : engine::SystemLanguage::Other;
}

bool LanguageManager::IsChinese() const {
  const engine::SystemLanguage language = getLanguage();
  return language == engine::SystemLanguage::Chinese || language == engine::SystemLanguage::ChineseSimplified ||
         language == engine::SystemLanguage::ChineseTraditional;
}
