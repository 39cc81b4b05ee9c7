#pragma once

#include <string>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Graphic.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Passenger.h"
#include "game/units/Taxi.h"
#include "UnitFixture.h"

namespace testing_town {

/// The taxi as the scene wires it: a `Rigidbody` and a 0.5 sphere trigger on its root, a
/// `PathFollower` on "/Path", the `Taxi`; children "Body", "LevelFX", "Trail". Its countdown is
/// the world label "/TaxiTimer" (a `Label` on an object without a `RectTransform`), a root
/// object 3 units up that starts at scale 0.
inline constexpr const char* kTaxi = R"([{"name": "Taxi", "components": [
    {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.5},
    {"type": "PathFollower", "path": "/Path", "startPosition": 0.8},
    {"type": "Taxi", "follower": ".", "body": "Body", "incomeText": "/Canvas/Popups/Taxi",
     "fx": "LevelFX", "trail": "Trail", "timerText": "/TaxiTimer"}],
  "children": [
    {"name": "Body"},
    {"name": "LevelFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "Trail", "components": [{"type": "Trail"}]}]},
  {"name": "TaxiTimer", "position": [0, 3, 0], "scale": [0, 0, 0], "components": [{"type": "Label", "fontSize": 1}]}])";

/// Two passengers, "Rider0" and "Rider1", as the scene wires them: tagged "Passenger", a
/// `Rigidbody` and a 0.3 sphere trigger (disabled until a first walk out ends), the `Animator`
/// with the "Passenger" controller before the `Passenger` (so a wave set in a frame is still
/// visible after it), an "FX" effect and the model limbs the controller moves. Idle in the
/// middle of the square at scale 0, away from the path.
inline std::string Riders() {
  std::string out = "[";
  for (int i = 0; i < 2; ++i) {
    const std::string name = "Rider" + std::to_string(i);
    out += (i ? "," : "") + std::string(R"({"name": ")") + name +
           R"(", "tag": "Passenger", "scale": [0, 0, 0], "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.3, "enabled": false},
        {"type": "Animator", "controller": "Passenger"},
        {"type": "Passenger", "animator": ".", "collider": ".", "fx": "FX"}],
      "children": [
        {"name": "FX", "components": [{"type": "ParticleEffect"}]},
        {"name": "Model", "children": [{"name": "LegL"}, {"name": "LegR"}, {"name": "ArmL"}, {"name": "ArmR"}]}]})";
  }
  return out + "]";
}

/// The unit town with a taxi and two passengers. Lots 0, 1, 2 stand at levels 0, 1, 2 (lot 2
/// upgraded). The map's passenger pool starts empty, so the map counts the taxi's requests but
/// places nobody and the tests move the riders themselves; `GivePoolToMap` hands it the riders.
class TaxiTown : public UnitFixture {
 public:
  TaxiTown() : UnitFixture({kTaxi, RidersText()}) {
    // Riders move under other objects (lots, the taxi), so they are looked up once by path.
    for (int i = 0; i < 2; ++i) _riders[i] = &Get<game::Passenger>("Rider" + std::to_string(i));
    Map().passengers.clear();
  }

  void GivePoolToMap() { Map().passengers = {_riders[0], _riders[1]}; }

  game::Taxi& Cab() const { return Get<game::Taxi>("Taxi"); }
  game::Passenger& Rider(int i) const { return *_riders[i]; }
  engine::Collider& ColliderOf(const game::Passenger& p) const { return *p.Object().GetComponent<engine::Collider>(); }
  engine::Animator& AnimatorOf(const game::Passenger& p) const { return *p.Object().GetComponent<engine::Animator>(); }
  engine::Label& Timer() const { return Get<engine::Label>("TaxiTimer"); }
  engine::PathFollower& CabFollower() const { return Get<engine::PathFollower>("Taxi"); }
  game::MapController& Map() const { return Get<game::MapController>("Map"); }

  /// A point of the path's straight bottom edge (z = -10, driven towards +x).
  static glm::vec3 Road(float x) { return {x, 0.0f, -10.0f}; }
  /// Lawn centres of the three lots lie on the road at these x.
  static float LotX(int index) { return -5.0f + 5.0f * static_cast<float>(index); }

  /// A bought taxi restored at level 1 on the road at `x` (the load starts its passenger cycle).
  void PlaceCab(float x) { Place(Cab(), 1, Road(x)); }
  /// Moves the taxi along its path to the road at `x`, without a load.
  void MoveCab(float x) { CabFollower().SetPosition(FractionAt(Road(x))); }

  /// Puts `p` waiting at `at` as at the end of its walk out: no parent, scale 1.5, collider on.
  void Wait(game::Passenger& p, const glm::vec3& at) {
    engine::Transform& t = p.GetTransform();
    t.SetParent(nullptr, true);
    t.SetPosition(at);
    t.SetLocalScale(glm::vec3(1.5f));
    ColliderOf(p).SetEnabled(true);
  }

  /// Runs until the taxi has a passenger aboard and drives again (the pick-up is over).
  bool RunUntilRiding(double maxSeconds = 20.0) {
    return RunUntil([this] { return !Cab().IsFree() && !Cab().IsStop(); }, maxSeconds);
  }
  /// Runs until the taxi has dropped its passenger (free and standing).
  bool RunUntilDropOff(double maxSeconds = 60.0) {
    return RunUntil([this] { return Cab().IsFree() && Cab().IsStop(); }, maxSeconds);
  }

 private:
  game::Passenger* _riders[2] = {nullptr, nullptr};

  static const char* RidersText() {
    static const std::string text = Riders();
    return text.c_str();
  }
};

}  // namespace testing_town
