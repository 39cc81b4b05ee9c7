#include "game/progress/AwayEarnings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneState.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "engine/path/PathFollower.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Shape.h"
#include "game/core/GameManager.h"
#include "game/core/UnitKinds.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Passenger.h"
#include "game/neighbourhood/Segment.h"
#include "game/stars/StarsController.h"
#include "game/units/Biker.h"
#include "game/units/Lawnmower.h"
#include "game/units/Postman.h"
#include "game/units/SegmentLookup.h"
#include "game/units/Taxi.h"
#include "game/units/UnitController.h"

namespace game {

namespace {

/// The game's frame: every driver steps the town at 0.02 s, one physics step a frame.
constexpr double kFrame = 0.02;
/// The coarse walk along a lap takes every this many frame steps; a change of what the unit
/// meets is then found to the step between two coarse samples. Fewer steps than the narrowest
/// stretch over which a unit meets something: the postman's gate, 0.9 units of his walk (37 steps);
/// the lots' 0.1 gaps are crossed while the next lot is met already (the taxi's down ray may
/// skip the gap's two steps, which moves no drop by more than those).
constexpr int kCoarse = 24;
/// Halvings of the step a change is found in (to 1/256 of a step); the taxi's walks, counted in
/// whole steps, skip them.
constexpr int kRefinements = 8;
/// The taxi's chain keeps at most this many drop places (a town has a few per lot).
constexpr std::size_t kMaxDropPlaces = 512;
/// Spans past this (about three years) are taken as this long: far past any cap, and the
/// counts stay exact in whole frames.
constexpr double kLongestSpan = 1.0e8;

std::int64_t Frames(double seconds) { return static_cast<std::int64_t>(std::llround(seconds / kFrame)); }

/// A collider's shape with the decoration it sits on at its grown size: a lot's decorations grow
/// in from nothing over half a second when it is bought (and at every load), so their shapes are
/// taken at local scale 1, where they rest. Everything else is taken as it stands.
engine::WorldShape RestingShape(const engine::Collider& c) {
  const engine::Transform& t = c.GetTransform();
  const Segment* lot = SegmentOf(c.Object());
  const bool decoration = lot != nullptr && &lot->Object() != &c.Object();
  glm::vec3 point = c.center;
  glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  glm::vec3 scale(1.0f);
  for (const engine::Transform* x = &t; x != nullptr; x = x->Parent()) {
    const glm::quat r = x->LocalRotation();
    const glm::vec3 s = (decoration && x == &t) ? glm::vec3(1.0f) : x->LocalScale();
    point = x->LocalPosition() + r * (s * point);
    rotation = r * rotation;
    scale *= s;
  }
  if (const auto* box = dynamic_cast<const engine::BoxCollider*>(&c)) {
    return engine::WorldShape::Box(point, rotation, box->size * scale * 0.5f);
  }
  const auto* sphere = dynamic_cast<const engine::SphereCollider*>(&c);
  const float radius = sphere != nullptr ? sphere->radius : 0.0f;
  return engine::WorldShape::Sphere(point, radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}));
}

/// A static collider the units may meet, placed once.
struct Target {
  engine::WorldShape shape;
  engine::Bounds bounds;
  const engine::WorldObject* object = nullptr;
  const Segment* lot = nullptr;
};

/// Where a unit stands at one sample of its lap.
struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// A unit's closed path cut into the steps its follower takes in one frame.
struct Lap {
  const engine::CatmullRomSpline* spline = nullptr;
  /// Frame steps in one lap (the path's length over the distance of one frame), whole, and
  /// exactly: the lap's walk is sampled at whole steps, its laps are counted at their true length.
  std::int64_t steps = 0;
  double exactSteps = 0.0;

  bool Valid() const { return spline != nullptr && steps > 0; }
  /// The fraction of the path `k` steps from its start, wrapped into [0, 1).
  double Fraction(double k) const {
    const double f = k / static_cast<double>(steps);
    return f - std::floor(f);
  }
  Pose At(double k) const {
    Pose p;
    const double f = Fraction(k);
    p.position = spline->PointAt(f);
    const glm::vec3 tangent = spline->TangentAt(f);
    // As the follower turns its object: forward along the path, world up.
    if (glm::length(glm::vec2(tangent.x, tangent.z)) >= 1e-6f) p.rotation = glm::quatLookAtLH(tangent, glm::vec3(0, 1, 0));
    return p;
  }
  glm::vec3 PointAt(double k) const { return spline->PointAt(Fraction(k)); }
  /// The step nearest the follower's position now.
  std::int64_t StepOf(double fraction) const {
    return (static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(steps))) % steps + steps) % steps;
  }
};

Lap LapOf(const Unit& unit, float speed) {
  Lap lap;
  const engine::PathFollower* follower = unit.follower;
  if (follower == nullptr || follower->path == nullptr || !(speed > 0.0f)) return lap;
  const float length = follower->Length();
  if (!(length > 0.0f)) return lap;
  lap.spline = &follower->path->Spline();
  // The follower moves `speed × dt / length` of the path a frame, in double.
  const double perFrame = static_cast<double>(speed) * static_cast<double>(static_cast<float>(kFrame)) / static_cast<double>(length);
  lap.exactSteps = 1.0 / perFrame;
  lap.steps = std::max<std::int64_t>(1, std::llround(lap.exactSteps));
  return lap;
}

/// Walks a lap and reports every sample at which `state(k)` differs from the sample before:
/// coarsely, then to the frame. `state` answers a small value (a set of met colliders as bits,
/// or the index of the one a ray meets).
template <class State, class OnChange>
void WalkLap(const Lap& lap, State state, OnChange onChange, bool refine = true) {
  // The sample before the lap's first is its last one.
  std::int64_t prevK = -1;
  auto prev = state(prevK);
  while (prevK < lap.steps - 1) {
    const std::int64_t at = std::min<std::int64_t>(prevK + kCoarse, lap.steps - 1);
    const auto now = state(at);
    if (now == prev) {
      prevK = at;
      continue;
    }
    // The first sample after prevK that no longer answers `prev`, by halving.
    std::int64_t lo = prevK, hi = at;
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (state(mid) == prev) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    const auto changed = state(hi);
    // Where between the two steps the change lies: the follower stands anywhere between them.
    double a = static_cast<double>(hi - 1), b = static_cast<double>(hi);
    for (int i = 0; refine && i < kRefinements; ++i) {
      const double mid = 0.5 * (a + b);
      if (state(mid) == prev) {
        a = mid;
      } else {
        b = mid;
      }
    }
    onChange(b, prev, changed);
    prevK = hi;
    prev = changed;
  }
}

/// One earning along a lap: the step (from the lap's start) at which the unit meets the lot.
struct LapEarning {
  double step = 0.0;
  const Segment* lot = nullptr;
  /// The steps after `step` over which the unit goes on meeting it, and the decoration met (a
  /// post box, a house): one still growing in (a lot bought or loaded a moment ago) is met again
  /// as it grows by a unit standing in its reach.
  double reach = 0.0;
  const engine::Transform* grows = nullptr;
};

/// A unit paid once per lot it meets per lap.
struct LapUnit {
  const Unit* unit = nullptr;
  Lap lap;
  std::vector<LapEarning> earnings;
  /// Frames the unit stands still at each earning (the postman at a box), and the frames from
  /// the meeting to the payment.
  std::int64_t stopFrames = 0;
  std::int64_t payDelay = 0;
};

/// The taxi's rides, as a chain over the places it drops a passenger at.
struct TaxiModel {
  const Taxi* taxi = nullptr;
  Lap lap;
  /// The bought lot under the taxi at each step, or -1 (none, or not bought).
  std::vector<int> lotUnder;
  /// Steps from each step to the next one over a bought lot (0 when over one).
  std::vector<std::int64_t> toDrop;
  /// For each bought lot: the first step and the number of steps at which the taxi meets the
  /// passenger waiting there; no steps when it never does.
  struct Contact {
    std::int64_t first = 0;
    std::int64_t count = 0;
  };
  std::vector<Contact> contacts;
  /// The bought lots, in the map's order (the passenger's draw is among them).
  std::vector<const Segment*> lots;

  /// Frames of the ride's rhythm, from the game's waits.
  std::int64_t dropToMove = 0;     // frame of the drop to the first frame of the position count
  std::int64_t dropToReady = 0;    // frame of the drop to the first step the waiting passenger is met
  std::int64_t pickUpToMove = 0;   // frame of the pick-up to the first frame of the position count
  std::int64_t countdown = 0;      // frames the ride's countdown lasts

  /// The chain: each drop place's outcomes (next place, frames of the cycle, probability).
  struct Outcome {
    std::size_t next = 0;
    std::int64_t frames = 0;
    double p = 0.0;
  };
  std::vector<std::int64_t> places;
  std::unordered_map<std::int64_t, std::size_t> placeIndex;
  std::vector<std::vector<Outcome>> outcomes;
  std::vector<bool> explored;
  /// Each place's mean and mean square of the cycle, and the chain's long-run figures.
  std::vector<double> mean, meanSquare;
  double cycleMean = 0.0;
  double cycleVariance = 0.0;
  bool rides = false;

  /// The drop step reached from a pick-up at unrolled step `x`.
  std::int64_t DropFrom(std::int64_t pickUp) const {
    const std::int64_t check = pickUp + countdown - 1;
    const std::int64_t n = lap.steps;
    return check + toDrop[static_cast<std::size_t>(((check % n) + n) % n)];
  }
  /// The pick-up step for the passenger at lot `q` after a drop at step `d` (unrolled from d);
  /// -1 when the taxi never meets that passenger.
  std::int64_t PickUpAfterDrop(std::int64_t d, std::size_t q) const {
    const Contact& c = contacts[q];
    if (c.count <= 0) return -1;
    const std::int64_t n = lap.steps;
    const std::int64_t ready = d + (dropToReady - dropToMove);
    const std::int64_t into = (((ready - c.first) % n) + n) % n;
    if (into < c.count) return ready;
    return ready + (n - into);
  }
  std::size_t Place(std::int64_t step) {
    const std::int64_t n = lap.steps;
    step = ((step % n) + n) % n;
    if (auto it = placeIndex.find(step); it != placeIndex.end()) return it->second;
    const std::size_t index = places.size();
    places.push_back(step);
    placeIndex.emplace(step, index);
    outcomes.emplace_back();
    explored.push_back(false);
    mean.push_back(0.0);
    meanSquare.push_back(0.0);
    return index;
  }
  /// Builds the outcomes of every place reachable from `start`.
  void Explore(std::size_t start) {
    std::vector<std::size_t> open{start};
    while (!open.empty()) {
      const std::size_t s = open.back();
      open.pop_back();
      if (explored[s]) continue;
      explored[s] = true;
      const std::int64_t d = places[s];
      const int under = lotUnder[static_cast<std::size_t>(d)];
      std::vector<std::size_t> candidates;
      for (std::size_t q = 0; q < lots.size(); ++q) {
        if (static_cast<int>(q) != under) candidates.push_back(q);
      }
      std::vector<Outcome> out;
      for (std::size_t q : candidates) {
        const std::int64_t pick = PickUpAfterDrop(d, q);
        if (pick < 0) continue;  // a passenger the taxi never meets ends the rides
        const std::int64_t drop = DropFrom(pick);
        if (places.size() >= kMaxDropPlaces && placeIndex.find(((drop % lap.steps) + lap.steps) % lap.steps) == placeIndex.end()) {
          continue;
        }
        const std::size_t next = Place(drop);
        const std::int64_t frames = dropToMove + pickUpToMove + (drop - d);
        out.push_back({next, frames, 1.0 / static_cast<double>(candidates.size())});
        if (!explored[next]) open.push_back(next);
      }
      for (const Outcome& o : out) {
        mean[s] += o.p * static_cast<double>(o.frames);
        meanSquare[s] += o.p * static_cast<double>(o.frames) * static_cast<double>(o.frames);
      }
      outcomes[s] = std::move(out);
    }
  }
  /// The long run, from the places explored so far (every place leads into the same few).
  void LongRun() {
    const std::size_t n = places.size();
    // The long run: the lazy chain's stationary distribution (the same as the chain's, and
    // reached whatever the chain's period), by repeated steps from an even start.
    std::vector<double> pi(n, n > 0 ? 1.0 / static_cast<double>(n) : 0.0), next(n);
    for (int round = 0; round < 400; ++round) {
      std::fill(next.begin(), next.end(), 0.0);
      for (std::size_t s = 0; s < n; ++s) {
        next[s] += 0.5 * pi[s];
        for (const Outcome& o : outcomes[s]) next[o.next] += 0.5 * pi[s] * o.p;
      }
      pi.swap(next);
    }
    double mass = 0.0, m = 0.0, m2 = 0.0;
    for (std::size_t s = 0; s < n; ++s) {
      double stay = 0.0;
      for (const Outcome& o : outcomes[s]) stay += o.p;
      mass += pi[s] * stay;
      m += pi[s] * mean[s];
      m2 += pi[s] * meanSquare[s];
    }
    rides = mass > 0.999;
    if (rides) {
      cycleMean = m / mass;
      cycleVariance = std::max(0.0, m2 / mass - cycleMean * cycleMean);
    }
  }
};

/// Everything read once from a town, kept while the town stays the same.
struct Model {
  std::vector<LapUnit> laps;
  std::unique_ptr<TaxiModel> taxi;
};

/// What a model depends on: the lots' levels, the units bought, their paths and the speed.
std::vector<double> Signature(const engine::Scene& scene) {
  std::vector<double> s;
  if (const MapController* map = MapController::Instance(scene)) {
    for (const Segment* lot : map->segments) s.push_back(lot != nullptr ? lot->Level() : -1);
    s.push_back(static_cast<double>(map->boughtSegments.size()));
  }
  if (const UnitController* units = UnitController::Instance(scene)) {
    for (const Unit* u : units->chain) {
      const bool on = u != nullptr && u->Level() >= 1 && u->Object().ActiveInHierarchy();
      s.push_back(on ? 1.0 : 0.0);
      s.push_back(on && u->follower != nullptr ? static_cast<double>(u->follower->Length()) : 0.0);
    }
  }
  if (const GameManager* gm = GameManager::Instance(scene)) s.push_back(gm->BaseSpeed());
  return s;
}

std::vector<Target> StaticTargets(const engine::Scene& scene, bool (*wanted)(const engine::Collider&, const void*),
                                  const void* data) {
  std::vector<Target> targets;
  const engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(const_cast<engine::Scene&>(scene));
  for (const engine::Collider* c : physics.Colliders()) {
    if (c == nullptr || !c->IsLive() || c->AttachedBody() != nullptr || !wanted(*c, data)) continue;
    Target t;
    t.shape = RestingShape(*c);
    t.bounds = t.shape.WorldBounds();
    t.object = &c->Object();
    t.lot = SegmentOf(c->Object());
    targets.push_back(t);
  }
  return targets;
}

/// The unit's own collider placed at a pose of its lap.
struct OwnShape {
  const engine::SphereCollider* sphere = nullptr;
  glm::vec3 scale{1.0f};
  engine::WorldShape At(const Pose& p) const {
    const glm::vec3 c = p.position + p.rotation * (scale * sphere->center);
    return engine::WorldShape::Sphere(c, sphere->radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}));
  }
  /// At step `k` of `lap`; a centre straight above the unit's origin needs no turn.
  engine::WorldShape At(const Lap& lap, double k) const {
    if (sphere->center.x == 0.0f && sphere->center.z == 0.0f) {
      Pose p;
      p.position = lap.PointAt(k);
      return At(p);
    }
    return At(lap.At(k));
  }
};

OwnShape OwnShapeOf(const Unit& unit) {
  OwnShape own;
  own.sphere = unit.GetComponent<engine::SphereCollider>();
  own.scale = unit.GetTransform().LossyScale();
  return own;
}

/// The bits of the targets `shape` overlaps (at most 64 targets).
std::uint64_t Overlapped(const std::vector<Target>& targets, const engine::WorldShape& shape) {
  const engine::Bounds b = shape.WorldBounds();
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < targets.size() && i < 64; ++i) {
    if (!targets[i].bounds.Overlaps(b)) continue;
    if (engine::Overlap(targets[i].shape, shape)) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

/// The index of the nearest target the ray meets, or -1.
/// Whether `ray` (unit direction) can meet the box `b` at all: the slab test.
bool MeetsBounds(const engine::Ray& ray, const engine::Bounds& b) {
  float near = 0.0f, far = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const float o = ray.origin[axis], d = ray.direction[axis];
    if (std::fabs(d) < 1e-12f) {
      if (o < b.min[axis] || o > b.max[axis]) return false;
      continue;
    }
    float t0 = (b.min[axis] - o) / d, t1 = (b.max[axis] - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far) return false;
  }
  return true;
}

int Nearest(const std::vector<Target>& targets, const engine::Ray& ray) {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!MeetsBounds(ray, targets[i].bounds)) continue;
    float distance = 0.0f;
    glm::vec3 normal(0.0f);
    if (!engine::Raycast(targets[i].shape, ray, distance, normal)) continue;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

bool TaggedLot(const engine::Collider& c, const void*) { return c.Object().CompareTag("Segment") && SegmentOf(c.Object()) != nullptr; }
bool Postbox(const engine::Collider& c, const void*) { return c.Object().CompareTag("Postbox") && SegmentOf(c.Object()) != nullptr; }
bool OnMask(const engine::Collider& c, const void* mask) {
  return (*static_cast<const engine::LayerMask*>(mask) & engine::LayerBit(c.Object().Layer())) != 0;
}

/// The lawnmower: one earning each time its trigger leaves a bought lot.
LapUnit LawnmowerLap(const Lawnmower& mower, const Lap& lap, const engine::Scene& scene) {
  LapUnit u{&mower, lap, {}, 0, 0};
  const OwnShape own = OwnShapeOf(mower);
  if (own.sphere == nullptr) return u;
  const std::vector<Target> lots = StaticTargets(scene, TaggedLot, nullptr);
  WalkLap(lap, [&](double k) { return Overlapped(lots, own.At(lap, k)); },
          [&](double k, std::uint64_t before, std::uint64_t after) {
            const std::uint64_t left = before & ~after;
            for (std::size_t i = 0; i < lots.size() && i < 64; ++i) {
              if ((left >> i) & 1u) u.earnings.push_back({k, lots[i].lot});
            }
          });
  return u;
}

/// The postman: stops at each box his trigger enters, for the put-mail clip, and earns at its end.
LapUnit PostmanLap(const Postman& postman, const Lap& lap, const engine::Scene& scene) {
  LapUnit u{&postman, lap, {}, 0, 0};
  const OwnShape own = OwnShapeOf(postman);
  if (own.sphere == nullptr) return u;
  // The clip's closing event, which walks him on: met in the frame the trigger is entered, the
  // clip starts counting in the next, and he stands still until the event's frame has passed.
  double clipSeconds = 0.0;
  if (postman.animator != nullptr && postman.animator->Controller() != nullptr) {
    const engine::AnimatorController& controller = *postman.animator->Controller();
    const int state = controller.FindState("PutMail");
    if (state >= 0) {
      for (const engine::AnimationEvent& e : controller.states[static_cast<std::size_t>(state)].second.events) {
        if (e.operation == "KeepMoving") clipSeconds = e.time;
      }
    }
  }
  u.payDelay = Frames(clipSeconds);
  u.stopFrames = u.payDelay + 1;
  const std::vector<Target> boxes = StaticTargets(scene, Postbox, nullptr);
  std::vector<int> open;  // per earning, the box still met, or -1
  WalkLap(lap, [&](double k) { return Overlapped(boxes, own.At(lap, k)); },
          [&](double k, std::uint64_t before, std::uint64_t after) {
            const std::uint64_t entered = after & ~before, left = before & ~after;
            for (std::size_t e = 0; e < u.earnings.size(); ++e) {
              if (open[e] >= 0 && ((left >> open[e]) & 1u)) {
                u.earnings[e].reach = k - u.earnings[e].step;
                open[e] = -1;
              }
            }
            // Boxes met together: the first starts the stop, the others are met during it.
            for (std::size_t i = 0; i < boxes.size() && i < 64; ++i) {
              if ((entered >> i) & 1u) {
                u.earnings.push_back({k, boxes[i].lot, 0.0, &boxes[i].object->GetTransform()});
                open.push_back(static_cast<int>(i));
                break;
              }
            }
          });
  return u;
}

/// The biker: one earning each time his side ray meets a house other than the one before.
LapUnit BikerLap(const Biker& biker, const Lap& lap, const engine::Scene& scene) {
  LapUnit u{&biker, lap, {}, 0, 0};
  const engine::LayerMask mask = biker.layer;
  const std::vector<Target> houses = StaticTargets(scene, OnMask, &mask);
  WalkLap(lap,
          [&](double k) {
            const Pose p = lap.At(k);
            return Nearest(houses, engine::Ray{p.position, p.rotation * glm::vec3(-1.0f, 0.0f, 0.0f)});
          },
          [&](double k, int, int after) {
            if (!u.earnings.empty() && u.earnings.back().reach == 0.0) u.earnings.back().reach = k - u.earnings.back().step;
            if (after >= 0 && houses[static_cast<std::size_t>(after)].lot != nullptr) {
              const Target& house = houses[static_cast<std::size_t>(after)];
              u.earnings.push_back({k, house.lot, 0.0, &house.object->GetTransform()});
            }
          });
  return u;
}

std::unique_ptr<TaxiModel> TaxiRides(const Taxi& taxi, const Lap& lap, const engine::Scene& scene) {
  auto m = std::make_unique<TaxiModel>();
  m->taxi = &taxi;
  m->lap = lap;
  const MapController* map = MapController::Instance(scene);
  if (map == nullptr) return m;
  m->lots.assign(map->boughtSegments.begin(), map->boughtSegments.end());
  const std::size_t n = static_cast<std::size_t>(lap.steps);

  // Which lot the down ray finds: the nearest collider of no moving body, on the default layers.
  const engine::LayerMask raycastLayers = engine::DefaultRaycastLayers;
  const std::vector<Target> ground = StaticTargets(scene, OnMask, &raycastLayers);
  auto lotIndex = [&](const Segment* lot) {
    for (std::size_t i = 0; i < m->lots.size(); ++i) {
      if (m->lots[i] == lot) return static_cast<int>(i);
    }
    return -1;
  };
  auto under = [&](double k) {
    const Pose p = lap.At(k);
    const glm::vec3 origin = p.position + glm::vec3(0.0f, Taxi::kRayHeight, 0.0f);
    const int hit = Nearest(ground, engine::Ray{origin, glm::vec3(0.0f, -1.0f, 0.0f)});
    if (hit < 0) return -1;
    const Segment* lot = ground[static_cast<std::size_t>(hit)].lot;
    return lot != nullptr && lot->Level() > 0 ? lotIndex(lot) : -1;
  };
  m->lotUnder.assign(n, -1);
  {
    int current = under(0);
    std::int64_t from = 0;
    WalkLap(lap, under, [&](double at, int, int after) {
      const std::int64_t k = static_cast<std::int64_t>(std::ceil(at));
      for (std::int64_t j = from; j < k; ++j) m->lotUnder[static_cast<std::size_t>(j)] = current;
      from = k;
      current = after;
    }, false);
    for (std::int64_t j = from; j < lap.steps; ++j) m->lotUnder[static_cast<std::size_t>(j)] = current;
  }
  m->toDrop.assign(n, 0);
  {
    // Two sweeps backwards round the lap carry the distance to the next bought lot.
    std::int64_t next = std::numeric_limits<std::int64_t>::max() / 4;
    for (int sweep = 0; sweep < 2; ++sweep) {
      for (std::int64_t j = lap.steps - 1; j >= 0; --j) {
        if (m->lotUnder[static_cast<std::size_t>(j)] >= 0) {
          next = 0;
        } else if (next < std::numeric_limits<std::int64_t>::max() / 4) {
          ++next;
        }
        m->toDrop[static_cast<std::size_t>(j)] = next;
      }
    }
  }

  // Where each passenger stands: at its lot's porch, walked out along the lot's z, grown.
  const OwnShape own = OwnShapeOf(taxi);
  const engine::SphereCollider* riderCollider = nullptr;
  for (const Passenger* p : map->passengers) {
    if (p != nullptr && p->collider != nullptr) riderCollider = dynamic_cast<const engine::SphereCollider*>(p->collider);
    if (riderCollider != nullptr) break;
  }
  m->contacts.assign(m->lots.size(), {});
  if (own.sphere != nullptr && riderCollider != nullptr) {
    std::vector<engine::WorldShape> riders;
    for (std::size_t q = 0; q < m->lots.size(); ++q) {
      const Segment& lot = *m->lots[q];
      const glm::vec3 porch = lot.Porch() != nullptr ? lot.Porch()->LocalPosition() : glm::vec3(0.0f);
      const engine::Transform& t = lot.GetTransform();
      const glm::vec3 stand = t.TransformPoint(porch + glm::vec3(0.0f, 0.0f, Passenger::kWalkOut));
      const glm::vec3 scale = t.LossyScale() * Passenger::kStandScale;
      const float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
      riders.push_back(
          engine::WorldShape::Sphere(stand + glm::vec3(0.0f, riderCollider->center.y * s, 0.0f), riderCollider->radius * s));
    }
    // One walk round the lap against every waiting place: where the taxi starts and stops
    // meeting each.
    auto met = [&](double k) {
      const engine::WorldShape at = own.At(lap, k);
      std::uint64_t bits = 0;
      for (std::size_t q = 0; q < riders.size() && q < 64; ++q) {
        if (glm::length(at.center - riders[q].center) <= at.radius + riders[q].radius) bits |= std::uint64_t{1} << q;
      }
      return bits;
    };
    const std::uint64_t atStart = met(0);
    std::vector<std::int64_t> first(riders.size(), -1), end(riders.size(), -1);
    WalkLap(lap, met, [&](double at, std::uint64_t before, std::uint64_t after) {
      const std::int64_t k = static_cast<std::int64_t>(std::ceil(at));
      for (std::size_t q = 0; q < riders.size() && q < 64; ++q) {
        const bool was = (before >> q) & 1u, is = (after >> q) & 1u;
        if (is && !was) first[q] = k;
        if (was && !is) end[q] = k;
      }
    }, false);
    for (std::size_t q = 0; q < riders.size() && q < 64; ++q) {
      if (first[q] >= 0 && end[q] >= 0) {
        m->contacts[q] = {first[q], ((end[q] - first[q]) % lap.steps + lap.steps) % lap.steps};
      } else if (((atStart >> q) & 1u) != 0) {
        m->contacts[q] = {0, lap.steps};  // met all the way round
      }
    }
  }

  // The ride's rhythm in frames, as the routines and the countdown run (see `Taxi`):
  // the drop's frame, a frame to ask for the passenger, the drop-off wait, and one frame in
  // which the taxi takes up its speed again before it moves.
  const std::int64_t dropWait = Frames(Taxi::kDropOffSeconds);
  m->dropToMove = 1 + dropWait + 1;
  // The map places the passenger after its own wait; the walk out ends a grow and a walk after
  // the frame it was placed in, and the collider is met from the next physics step.
  m->dropToReady = 1 + Frames(MapController::kPassengerDelay) + Frames(Passenger::kGrowSeconds) +
                   Frames(Passenger::kWalkSeconds) + 1;
  m->pickUpToMove = Frames(Taxi::kPickUpSeconds) + 1;
  m->countdown = Frames(Taxi::kArrivalTime);
  return m;
}

Model Build(const engine::Scene& scene) {
  Model model;
  const UnitController* units = UnitController::Instance(scene);
  const GameManager* gm = GameManager::Instance(scene);
  if (units == nullptr || gm == nullptr) return model;
  const float speed = static_cast<float>(gm->BaseSpeed());
  for (const Unit* u : units->chain) {
    if (u == nullptr || u->Level() < 1 || !u->Object().ActiveInHierarchy()) continue;
    if (const auto* taxi = dynamic_cast<const Taxi*>(u)) {
      const Lap lap = LapOf(*taxi, speed + Taxi::kExtraSpeed);
      if (lap.Valid()) model.taxi = TaxiRides(*taxi, lap, scene);
      continue;
    }
    const Lap lap = LapOf(*u, speed);
    if (!lap.Valid()) continue;
    if (const auto* mower = dynamic_cast<const Lawnmower*>(u)) model.laps.push_back(LawnmowerLap(*mower, lap, scene));
    if (const auto* postman = dynamic_cast<const Postman*>(u)) model.laps.push_back(PostmanLap(*postman, lap, scene));
    if (const auto* biker = dynamic_cast<const Biker*>(u)) model.laps.push_back(BikerLap(*biker, lap, scene));
  }
  return model;
}

/// The model kept in the scene's own state, with what it was read from.
struct KeptModel final : engine::SceneState {
  std::vector<double> signature;
  bool built = false;
  Model model;
};

/// The model of `scene`, read again when the town has changed since the last ask. The model only
/// reads the town; the scene keeps it (and drops it with the town), and the taxi's chain grows as
/// new places are asked for.
Model& ModelOf(const engine::Scene& scene) {
  KeptModel& kept = const_cast<engine::Scene&>(scene).State<KeptModel>();
  std::vector<double> signature = Signature(scene);
  if (!kept.built || kept.signature != signature) {
    kept.model = Build(scene);
    kept.signature = std::move(signature);
    kept.built = true;
  }
  return kept.model;
}

/// Earnings of a unit paid per lot per lap, over `frames` from now.
double LapEarnings(const LapUnit& u, std::int64_t frames) {
  if (u.earnings.empty() || u.unit->follower == nullptr) return 0.0;
  const std::int64_t n = u.lap.steps;
  const double position = u.unit->follower->Position();
  const double lapFrames = u.lap.exactSteps + static_cast<double>(static_cast<std::int64_t>(u.earnings.size()) * u.stopFrames);
  // A postman standing at a box now pays for it when his clip's event comes, and walks on in
  // the frame after.
  std::int64_t pending = 0;
  double total = 0.0;
  if (const auto* postman = dynamic_cast<const Postman*>(u.unit); postman != nullptr && postman->IsPuttingMail()) {
    pending = u.payDelay;
    const engine::Animator* animator = postman->animator;
    if (animator != nullptr && animator->CurrentState() == "PutMail") {
      pending = std::max<std::int64_t>(0, u.payDelay - Frames(static_cast<double>(animator->StateTime())));
    }
    if (postman->ServedSegment() != nullptr && pending <= frames) {
      total += static_cast<double>(postman->LotIncome(postman->ServedSegment()->Level()));
    }
  }
  // A decoration still growing in where the unit stands is met as it grows: paid at once (and
  // for the postman, a stop first).
  for (const LapEarning& e : u.earnings) {
    if (e.grows == nullptr || pending != 0) continue;
    double into = (position - u.lap.Fraction(e.step)) * static_cast<double>(n);
    into -= std::floor(into / static_cast<double>(n)) * static_cast<double>(n);
    if (into >= e.reach || e.grows->LocalScale().x >= 1.0f) continue;
    if (1 + u.payDelay <= frames) total += static_cast<double>(u.unit->LotIncome(e.lot->Level()));
    pending = u.stopFrames;
    break;
  }
  // Steps ahead of the unit to each earning, in (0, n], and the stops met before it.
  thread_local std::vector<std::pair<double, const Segment*>> ahead;
  ahead.clear();
  for (const LapEarning& e : u.earnings) {
    double ahead01 = u.lap.Fraction(e.step) - position;
    ahead01 -= std::floor(ahead01);
    if (ahead01 <= 0.0) ahead01 = 1.0;
    ahead.emplace_back(ahead01 * u.lap.exactSteps, e.lot);
  }
  std::sort(ahead.begin(), ahead.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < ahead.size(); ++i) {
    // Met in the physics step of the frame after the one that brought the unit there: the
    // first whole frame at or past the meeting, whichever lap, so laps are added before
    // rounding (ceil(x) <= m holds exactly when x <= m, for whole m).
    const double first = static_cast<double>(pending + 1 + static_cast<std::int64_t>(i) * u.stopFrames + u.payDelay) +
                         ahead[i].first;
    if (first > static_cast<double>(frames)) continue;
    const double times = 1.0 + std::floor((static_cast<double>(frames) - first) / lapFrames);
    total += times * static_cast<double>(u.unit->LotIncome(ahead[i].second->Level()));
  }
  return total;
}

/// The standard normal's distribution function.
double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

/// Expected drops in `frames` after a drop at chain place `start`.
double DropsAfter(const TaxiModel& m, std::size_t start, double frames) {
  if (frames < 0.0) return 0.0;
  double total = 0.0;
  // The first two drops exactly, from the outcomes.
  for (const TaxiModel::Outcome& a : m.outcomes[start]) {
    if (static_cast<double>(a.frames) > frames) continue;
    total += a.p;
    for (const TaxiModel::Outcome& b : m.outcomes[a.next]) {
      if (static_cast<double>(a.frames + b.frames) <= frames) total += a.p * b.p;
    }
  }
  // Without a long run (a passenger the taxi never meets), only those first drops count.
  if (!m.rides) return total;
  // The later ones by their sum's mean and spread: the exact means over the first cycles, the
  // long-run figures after.
  constexpr int kExact = 48;
  const std::size_t places = m.places.size();
  thread_local std::vector<double> dist, next;
  dist.assign(places, 0.0);
  dist[start] = 1.0;
  double mean = 0.0, variance = 0.0;
  std::vector<double> means, variances;
  means.reserve(kExact + 1);
  variances.reserve(kExact + 1);
  for (int k = 1; k <= kExact; ++k) {
    double m1 = 0.0, m2 = 0.0;
    for (std::size_t s = 0; s < places; ++s) {
      m1 += dist[s] * m.mean[s];
      m2 += dist[s] * m.meanSquare[s];
    }
    mean += m1;
    variance += std::max(0.0, m2 - m1 * m1);
    means.push_back(mean);
    variances.push_back(variance);
    next.assign(places, 0.0);
    for (std::size_t s = 0; s < places; ++s) {
      if (dist[s] == 0.0) continue;
      for (const TaxiModel::Outcome& o : m.outcomes[s]) next[o.next] += dist[s] * o.p;
    }
    dist.swap(next);
  }
  auto meanOf = [&](std::int64_t k) {
    return k <= kExact ? means[static_cast<std::size_t>(k - 1)] : means.back() + static_cast<double>(k - kExact) * m.cycleMean;
  };
  auto sdOf = [&](std::int64_t k) {
    const double v = k <= kExact ? variances[static_cast<std::size_t>(k - 1)]
                                 : variances.back() + static_cast<double>(k - kExact) * m.cycleVariance;
    return std::sqrt(v);
  };
  auto reached = [&](std::int64_t k) {
    const double sd = sdOf(k);
    const double gap = frames + 0.5 - meanOf(k);
    if (sd <= 0.0) return gap >= 0.0 ? 1.0 : 0.0;
    return Phi(gap / sd);
  };
  // Drops sure to have happened are counted whole, those sure not to not at all, and the
  // window between is summed.
  constexpr double kSure = 8.0;
  auto sure = [&](std::int64_t k) { return meanOf(k) + kSure * sdOf(k) < frames; };
  std::int64_t full = 2;
  if (sure(3)) {
    std::int64_t a = 3, b = 4;
    while (sure(b)) {
      a = b;
      b *= 2;
    }
    while (b - a > 1) {
      const std::int64_t mid = a + (b - a) / 2;
      if (sure(mid)) {
        a = mid;
      } else {
        b = mid;
      }
    }
    full = a;
  }
  total += static_cast<double>(full - 2);
  for (std::int64_t k = full + 1; meanOf(k) - kSure * sdOf(k) <= frames; ++k) total += reached(k);
  return total;
}

/// Expected rides in `frames` from the taxi as it stands.
double Rides(TaxiModel& m, std::int64_t frames) {
  const Taxi& taxi = *m.taxi;
  if (taxi.follower == nullptr || m.lots.empty()) return 0.0;
  const std::int64_t n = m.lap.steps;
  const std::int64_t now = m.lap.StepOf(taxi.follower->Position());
  const double span = static_cast<double>(frames);
  // A drop about to happen: where and in how many frames, and whether it pays.
  struct First {
    double p;
    std::int64_t at;
    std::int64_t step;
    bool pays;
  };
  std::vector<First> firsts;
  auto dropAt = [&](std::int64_t from) { return from + m.toDrop[static_cast<std::size_t>(((from % n) + n) % n)]; };
  if (!taxi.IsFree()) {
    // Riding (or taking the passenger aboard): the countdown's frames left, then the next lot.
    std::int64_t left = Frames(static_cast<double>(std::max(0.0f, taxi.TimeLeft())));
    std::int64_t still = 0;
    if (taxi.IsStop()) {
      still = m.pickUpToMove;
      left = m.countdown - 1;
    }
    const std::int64_t drop = dropAt(now + left);
    firsts.push_back({1.0, still + (drop - now), drop, true});
  } else {
    // Free: a passenger placed and waiting, or (just dropped, or just loaded) one to be drawn.
    const MapController* map = MapController::Instance(taxi.GetScene());
    int waiting = -1;
    if (map != nullptr && !taxi.IsStop()) {
      for (const Passenger* p : map->passengers) {
        if (p == nullptr || !p->Object().ActiveInHierarchy()) continue;
        const engine::Transform* parent = p->GetTransform().Parent();
        if (parent == nullptr) continue;
        for (std::size_t q = 0; q < m.lots.size(); ++q) {
          if (&m.lots[q]->GetTransform() == parent) waiting = static_cast<int>(q);
        }
      }
    }
    if (waiting >= 0) {
      const TaxiModel::Contact& c = m.contacts[static_cast<std::size_t>(waiting)];
      if (c.count > 0) {
        const std::int64_t into = (((now - c.first) % n) + n) % n;
        const std::int64_t pick = into < c.count ? now : now + (n - into);
        const std::int64_t drop = m.DropFrom(pick);
        firsts.push_back({1.0, (pick - now) + 1 + m.pickUpToMove + (drop - pick), drop, true});
      }
    } else {
      firsts.push_back({1.0, 0, now, false});
    }
  }
  double rides = 0.0;
  for (const First& f : firsts) {
    const std::size_t place = m.Place(f.step);
    if (!m.explored[place]) {
      const bool first = m.places.size() == 1;
      m.Explore(place);
      if (first) m.LongRun();
    }
    const double at = static_cast<double>(f.at);
    if (at > span) continue;
    rides += f.p * ((f.pays ? 1.0 : 0.0) + DropsAfter(m, place, span - at));
  }
  return rides;
}

}  // namespace

double UnattendedEarnings(const engine::Scene& scene, double seconds) {
  if (!(seconds > 0.0)) return 0.0;
  seconds = std::min(seconds, kLongestSpan);
  Model& model = ModelOf(scene);
  // Every ask from a new place of the taxi adds a place to its chain; a long game asking often
  // starts the chain again rather than let it grow.
  if (model.taxi != nullptr && model.taxi->places.size() >= kMaxDropPlaces) model = Build(scene);
  const std::int64_t frames = Frames(seconds);
  double total = 0.0;
  for (const LapUnit& u : model.laps) total += LapEarnings(u, frames);
  if (model.taxi != nullptr) total += Rides(*model.taxi, frames) * static_cast<double>(model.taxi->taxi->RideIncome());
  return total;
}

double UnattendedStars(const engine::Scene& scene, double seconds) {
  if (!(seconds > 0.0)) return 0.0;
  seconds = std::min(seconds, kLongestSpan);
  double stars = 0.0;
  for (const auto& o : scene.Objects()) {
    const StarsController* spawner = o->GetComponent<StarsController>();
    if (spawner == nullptr || !spawner->IsLive() || !spawner->ThrowsByItself()) continue;
    const std::int64_t every = Frames(static_cast<double>(spawner->SpawnSeconds()));
    if (every <= 0) continue;
    const std::int64_t since = Frames(static_cast<double>(spawner->TimeSinceSpawn()));
    stars += static_cast<double>((since + Frames(seconds)) / every);
  }
  return stars;
}

}  // namespace game
