/*
 * Forwards scene loads to the current engine's tree; the asynchronous form makes the same request,
 * and its handle reports that request, not completion.
 */
#include "src/app/scene_manager.hpp"

#include "engine/runtime/engine.hpp"

void SceneManager::LoadScene(const std::string& sceneName) { engine::Engine::current().tree().load_scene(sceneName); }

SceneManager::LoadProgress SceneManager::LoadSceneAsync(const std::string& sceneName) {
  LoadScene(sceneName);
  return {sceneName, true};
}
