#pragma once

#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Handle.h"
#include "engine/core/Layers.h"
#include "engine/scene/FieldTable.h"
#include "game/units/Unit.h"

namespace engine {
class Rigidbody;
}

namespace game {

class Segment;

/// The third unit, a newspaper boy on a bicycle. In every physics step it casts a ray to its left
/// against `layer`; each time the ray meets a new house it throws the newspaper in an arc from
/// its hand to the lot's porch and earns one income at the moment of the throw. Wheels and gear
/// turn by its follow speed every frame tick.
///
/// The side ray skips every collider of the biker's own `Rigidbody`, whatever its layer, so the
/// biker's trigger may sit on any layer. The newspaper should be a root object (not under the
/// biker): its flight and its rest at the porch are in world space.
class Biker : public Unit {
 public:
  /// The layers the side ray tests: only colliders of lots the biker serves.
  engine::LayerMask layer = 0;
  /// The pedal gear.
  engine::Transform* gear = nullptr;
  /// The one newspaper object that is thrown.
  engine::Transform* newspaper = nullptr;
  /// The throwing hand; the newspaper starts here.
  engine::Transform* handPoint = nullptr;
  std::vector<engine::Transform*> wheels;
  /// Accompanies the flying newspaper; active from one throw until the start of the next.
  engine::WorldObject* newspaperFX = nullptr;

  /// Base fields, then `layer` (required), `gear`, `newspaper`, `handPoint`, `wheels`,
  /// `newspaperFX`.
  static void Describe(engine::FieldTable<Biker>& t);

  std::string_view KindName() const override { return "Biker"; }

 protected:
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  void WheelsRotation();
  void GearRotation();
  void RaycastHouse();
  /// Throws the newspaper at `target`'s porch and earns for the lot.
  void TossNewspaper(const Segment& target);

  /// The object the side ray met in the last step that met something; empty after a miss.
  engine::Handle<engine::WorldObject> _hit;
  glm::vec3 _handStartPoint{0.0f};
  const engine::Rigidbody* _ownBody = nullptr;
};

}  // namespace game
