// Answers the language question for the localisation components: the device's system language, asked
// afresh from the platform at every call. The program (or a test) hands in where the language comes from
// and the picture store that gives pictures their native size; before that the language is Other, so
// every label stays as laid out.
#pragma once

#include <functional>
#include <utility>

#include "engine/text/system_language.hpp"
#include "src/app/singleton.hpp"

namespace engine {
class PictureStore;
}

class LanguageManager : public Util::Singleton<LanguageManager> {
 public:
  using Source = std::function<engine::SystemLanguage()>;

  /// Where getLanguage asks; called once by the program.
  void SetSource(Source source) { source_ = std::move(source); }
  /// The pictures whose native sizes a SpriteLanguage with isNative takes; none until the program sets them.
  void SetPictures(engine::PictureStore* pictures) { pictures_ = pictures; }
  engine::PictureStore* Pictures() const { return pictures_; }

  /// The system language now.
  engine::SystemLanguage getLanguage() const;
  /// True for Chinese, Chinese Simplified and Chinese Traditional.
  bool IsChinese() const;

 private:
  friend class Util::Singleton<LanguageManager>;
  LanguageManager() = default;

  Source source_;
  engine::PictureStore* pictures_ = nullptr;
};
