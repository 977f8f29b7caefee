// Localisation of one picture: the component holds the picture in five languages and, when it first
// starts, puts the system language's one on the UI image of its node, resized to the picture's native
// size when `isNative` is set. A language without a picture, or a picture left out, leaves the image as
// laid out. Scene sprites (pictures drawn in the scene rather than the UI) do not exist in this runtime,
// so the UI image is the only target.
#pragma once

#include <string>

#include "engine/scene/component.hpp"

namespace engine {
class Image;
}

class SpriteLanguage : public engine::Component {
 public:
  /// After the image takes its picture, give it the picture's native size.
  bool isNative = false;
  /// The UI image on the same node, found at start; absent when the node has none.
  engine::Image* m_image = nullptr;
  /// Resource paths of the pictures ("Texture/UI/NAME"); empty for none.
  std::string m_ChineseSp;
  std::string m_EnglishSp;
  std::string m_EstonianSp;
  std::string m_FrenchSp;
  std::string m_GermanSp;

  /// Finds the image, then puts in the system language's picture.
  void start() override;
  /// Chooses by English first, then Chinese of any kind, Estonian, French and German; any other language
  /// chooses nothing.
  void changeSp();

 private:
  void doChange(const std::string& sp);
};
