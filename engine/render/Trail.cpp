/*
 * Records the object's world position each late tick and drops points from the front once they
 * outlive `time`; a `time` of 0 or less empties the trail.
 */
#include "engine/render/Trail.h"

#include "engine/core/Scene.h"

namespace engine {

void Trail::Describe(FieldTable<Trail>& t) {
  t.Field("time", &Trail::time).Field("width", &Trail::width).Field("color", &Trail::color);
}

void Trail::LateUpdate() {
  if (time <= 0.0f) {
    _points.clear();
    return;
  }
  const double now = GetScene().Time();
  _points.push_back({GetTransform().Position(), now});
  // Summed frame times carry rounding; a point exactly `time` old stays.
  const double keep = static_cast<double>(time) * (1.0 + 1e-6) + 1e-9;
  // Points lie in time order, so the first one young enough ends the search.
  while (!_points.empty() && (now - _points.front().at > keep || _points.size() > kMaxPoints)) {
    _points.pop_front();
  }
}

void Trail::OnDisable() { _points.clear(); }

}  // namespace engine
