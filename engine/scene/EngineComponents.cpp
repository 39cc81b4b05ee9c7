/*
 * Fills the global component registry with the engine's types, first through the modules' own
 * registration functions and then directly for particles, sound and the interface.
 */
#include "engine/scene/EngineComponents.h"

#include "engine/anim/Animator.h"
#include "engine/camera/Camera.h"
#include "engine/path/PathFollower.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Audio.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SafeArea.h"

namespace engine {

void RegisterEngineComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  RegisterCameraComponents();
  RegisterPhysicsComponents();
  RegisterPathComponents();
  RegisterAnimationComponents();
  RegisterRenderComponents();
  // The string is the key by which the registry finds the type, so changing it breaks lookups
  // under the old name. A name already taken keeps its first type, which makes the order matter if
  // two registrations share one.
  r.Register<ParticleEffect>("ParticleEffect");
  r.Register<AudioSource>("AudioSource");
  r.Register<RectTransform>("RectTransform");
  r.Register<Canvas>("Canvas");
  r.Register<Image>("Image");
  r.Register<Label>("Label");
  r.Register<Button>("Button");
  r.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  r.Register<SafeArea>("SafeArea");
}

}  // namespace engine
