#pragma once

#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {

/// A Catmull-Rom curve through control points, measured by arc length so that it can be
/// walked at constant speed. Centripetal parametrisation (alpha 0.5) keeps it from looping or
/// overshooting at uneven point spacing.
class CatmullRomSpline {
 public:
  CatmullRomSpline() = default;
  /// `closed`: the curve returns from the last point to the first.
  CatmullRomSpline(std::vector<glm::vec3> points, bool closed, int samplesPerSegment = 24);
  /// Makes this the curve through `points`, as the constructor would, reusing its buffers.
  void Assign(std::span<const glm::vec3> points, bool closed, int samplesPerSegment = 24);

  bool Empty() const { return _points.size() < 2; }
  bool Closed() const { return _closed; }
  float Length() const { return _length; }
  const std::vector<glm::vec3>& Points() const { return _points; }

  /// The point at fraction `f` (0..1) of the length; on a closed curve `f` wraps.
  glm::vec3 PointAt(double f) const;
  /// The unit tangent at fraction `f`.
  glm::vec3 TangentAt(double f) const;
  /// The fraction of the length nearest to `p` (by the sampled polyline).
  double NearestFraction(const glm::vec3& p) const;

 private:
  /// A segment's four control points and centripetal knots (the first knot is 0), fixed at
  /// construction so that evaluating a point costs no square roots.
  struct Segment {
    glm::vec3 p0, p1, p2, p3;
    float t1, t2, t3;
  };

  /// Measures the curve through `_points`.
  void Build();
  glm::vec3 Evaluate(int segment, float t) const;
  int SegmentCount() const;
  /// Segment and parameter at arc length `s`.
  void Locate(double s, int& segment, float& t) const;

  std::vector<glm::vec3> _points;
  bool _closed = false;
  int _samples = 24;
  std::vector<Segment> _segments;
  std::vector<double> _cumulative;  // arc length at each sample, all segments
  std::vector<glm::vec3> _sampleStarts;  // the curve at each sample but the last, as `Locate` places it
  float _length = 0.0f;
};

}  // namespace engine
