// Loads scenes by name through the engine.
#pragma once

#include <cstdint>
#include <string>

#include "src/app/singleton.hpp"

class SceneManager : public Util::Singleton<SceneManager> {
 public:
  /// Progress of a scene load started by `LoadSceneAsync`.
  struct LoadProgress {
    std::string scene;
    bool requested = false;
  };

  std::int32_t SceneTag() const { return m_SceneTag; }
  /// Loads the named scene, replacing the current one at the end of the running frame.
  void LoadScene(const std::string& sceneName);
  /// Starts loading the named scene and returns its progress handle.
  LoadProgress LoadSceneAsync(const std::string& sceneName);

 protected:
  void Init() override { m_SceneTag = 0; }

 private:
  friend class Util::Singleton<SceneManager>;
  SceneManager() = default;
  std::int32_t m_SceneTag = 0;
};
