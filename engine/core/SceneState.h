#pragma once

namespace engine {

/// State that the code above the engine keeps for one scene (a game's registered singletons, its
/// balance, its shared events). The scene owns it: `Scene::State<T>()` makes it on first use, and
/// it is destroyed with the scene, after `Shutdown`, so destroy hooks can still reach it. Nothing
/// of it is shared between scenes, so scenes may run side by side on different threads.
class SceneState {
 public:
  virtual ~SceneState() = default;
};

}  // namespace engine
