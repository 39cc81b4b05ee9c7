/*
 * Turns control points into a curve addressed by fraction of its length. `Build` first works out
 * each segment's knots, which `Evaluate` reads, then samples the curve into a running table of
 * chord lengths with matching start points. `PointAt` scales a fraction to a length, `Locate`
 * turns that into a segment and parameter, and `Evaluate` gives the point. The queries rest on
 * these tables, so new points or a new sample count must go through `Build`.
 */
#include "engine/math/Spline.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine {

// At least two samples per segment: `_samples` is a divisor in `Build`, `Locate` and `TangentAt`,
// so zero must not get through.
CatmullRomSpline::CatmullRomSpline(std::vector<glm::vec3> points, bool closed, int samplesPerSegment)
    : _points(std::move(points)), _closed(closed), _samples(std::max(2, samplesPerSegment)) {
  Build();
}

void CatmullRomSpline::Assign(std::span<const glm::vec3> points, bool closed, int samplesPerSegment) {
  _points.assign(points.begin(), points.end());
  _closed = closed;
  _samples = std::max(2, samplesPerSegment);
  Build();
}

void CatmullRomSpline::Build() {
  _segments.clear();
  _cumulative.clear();
  _sampleStarts.clear();
  _length = 0.0f;
  // Under two points the tables stay empty; the public queries test `Empty` before they reach
  // `Evaluate` or `Locate`.
  if (Empty()) return;
  const int segments = SegmentCount();
  const int n = static_cast<int>(_points.size());
  auto at = [&](int i) {
    // `%` keeps the dividend's sign, so n is added back: with 4 points, -1 gives (-1 + 4) % 4 = 3,
    // the last point.
    if (_closed) return _points[static_cast<std::size_t>(((i % n) + n) % n)];
    // An open curve has no neighbour beyond its ends, so one is mirrored: first points at x = 0
    // and 10 give -10.
    if (i < 0) return _points[0] * 2.0f - _points[1];
    if (i >= n) return _points[static_cast<std::size_t>(n - 1)] * 2.0f - _points[static_cast<std::size_t>(n - 2)];
    return _points[static_cast<std::size_t>(i)];
  };
  // Coincident points fall back to a tiny knot spacing to stay finite.
  auto knot = [](const glm::vec3& a, const glm::vec3& b) {
    return std::max(std::sqrt(glm::length(b - a)), 1e-4f);
  };
  _segments.reserve(static_cast<std::size_t>(segments));
  for (int s = 0; s < segments; ++s) {
    Segment g{at(s - 1), at(s), at(s + 1), at(s + 2), 0.0f, 0.0f, 0.0f};
    g.t1 = 0.0f + knot(g.p0, g.p1);
    g.t2 = g.t1 + knot(g.p1, g.p2);
    g.t3 = g.t2 + knot(g.p2, g.p3);
    _segments.push_back(g);
  }
  _cumulative.reserve(static_cast<std::size_t>(segments * _samples + 1));
  _cumulative.push_back(0.0);
  glm::vec3 prev = Evaluate(0, 0.0f);
  double total = 0.0;
  for (int s = 0; s < segments; ++s) {
    for (int k = 1; k <= _samples; ++k) {
      const glm::vec3 p = Evaluate(s, static_cast<float>(k) / static_cast<float>(_samples));
      total += glm::length(p - prev);
      _cumulative.push_back(total);
      prev = p;
    }
  }
  _length = static_cast<float>(total);
  const float step = 1.0f / static_cast<float>(_samples);
  _sampleStarts.reserve(_cumulative.size() - 1);
  for (int sample = 0; sample + 1 < static_cast<int>(_cumulative.size()); ++sample) {
    const int segment = std::min(sample / _samples, segments - 1);
    // The parameter comes from the same expression as `tLo` in `Locate`, so the stored point is
    // exactly where the search there starts.
    _sampleStarts.push_back(Evaluate(segment, static_cast<float>(sample - segment * _samples) * step));
  }
}

int CatmullRomSpline::SegmentCount() const {
  const int n = static_cast<int>(_points.size());
  return _closed ? n : n - 1;
}

// Three rounds of linear interpolation between knots. `t` in 0..1 is mapped onto t1..t2, so 0
// gives p1 and 1 gives p2; p0 and p3 only bend the curve between them.
glm::vec3 CatmullRomSpline::Evaluate(int segment, float t) const {
  const Segment& g = _segments[static_cast<std::size_t>(segment)];
  const glm::vec3 &p0 = g.p0, &p1 = g.p1, &p2 = g.p2, &p3 = g.p3;
  const float t0 = 0.0f, t1 = g.t1, t2 = g.t2, t3 = g.t3;
  const float u = t1 + (t2 - t1) * t;
  const glm::vec3 a1 = p0 * ((t1 - u) / (t1 - t0)) + p1 * ((u - t0) / (t1 - t0));
  const glm::vec3 a2 = p1 * ((t2 - u) / (t2 - t1)) + p2 * ((u - t1) / (t2 - t1));
  const glm::vec3 a3 = p2 * ((t3 - u) / (t3 - t2)) + p3 * ((u - t2) / (t3 - t2));
  const glm::vec3 b1 = a1 * ((t2 - u) / (t2 - t0)) + a2 * ((u - t0) / (t2 - t0));
  const glm::vec3 b2 = a2 * ((t3 - u) / (t3 - t1)) + a3 * ((u - t1) / (t3 - t1));
  return b1 * ((t2 - u) / (t2 - t1)) + b2 * ((u - t1) / (t2 - t1));
}

void CatmullRomSpline::Locate(double s, int& segment, float& t) const {
  // Finds the first entry above `s`: with 0, 2, 5, 9 and s = 5 that is 9, so the sample starts at
  // 5. The clamp below keeps an `s` beyond either end in the first or last sample.
  const auto it = std::upper_bound(_cumulative.begin(), _cumulative.end(), s);
  std::size_t hi = static_cast<std::size_t>(it - _cumulative.begin());
  hi = std::clamp<std::size_t>(hi, 1, _cumulative.size() - 1);
  const std::size_t lo = hi - 1;
  const int sample = static_cast<int>(lo);
  segment = std::min(sample / _samples, SegmentCount() - 1);
  const float step = 1.0f / static_cast<float>(_samples);
  const float tLo = static_cast<float>(sample - segment * _samples) * step;
  const double span = _cumulative[hi] - _cumulative[lo];
  const double want = std::clamp(s - _cumulative[lo], 0.0, span);
  t = tLo;
  if (span <= 0.0 || want <= 0.0) return;
  // The parameter's speed varies within a sample (by up to a sixth on a long side between short
  // ones), so a linear guess would make a walker surge and stall. Find the parameter whose
  // distance from the sample's start is the length wanted, by bracketed false position with the
  // Illinois step; four rounds leave an error far below one frame's step.
  const glm::vec3 start = _sampleStarts[lo];
  float a = tLo, b = tLo + step;
  // Signed misses at both ends: with a span of 2 and 0.5 wanted they are -0.5 and 1.5, so the
  // first guess lies a quarter of the way along.
  double fa = -want, fb = span - want;
  int side = 0;
  for (int round = 0; round < 4 && fb > fa; ++round) {
    const float m = a + static_cast<float>(static_cast<double>(b - a) * (-fa / (fb - fa)));
    const double fm = static_cast<double>(glm::length(Evaluate(segment, m) - start)) - want;
    t = m;
    if (fm < 0.0) {
      a = m;
      fa = fm;
      // The same end moved twice running, so the other end's miss is halved to pull the next guess
      // towards it; otherwise that end could stay stuck.
      if (side < 0) fb *= 0.5;
      side = -1;
    } else {
      b = m;
      fb = fm;
      if (side > 0) fa *= 0.5;
      side = 1;
    }
  }
}

glm::vec3 CatmullRomSpline::PointAt(double f) const {
  if (_points.empty()) return glm::vec3(0.0f);
  if (Empty()) return _points[0];
  if (_closed) {
    // Wraps negatives too: -0.25 becomes 0.75.
    f -= std::floor(f);
  } else if (f <= 0.0) {
    return _points.front();
  } else if (f >= 1.0) {
    // Exactly on the last point: the sampled length need not land the curve on it.
    return _points.back();
  }
  int segment = 0;
  float t = 0.0f;
  Locate(f * _length, segment, t);
  return Evaluate(segment, t);
}

glm::vec3 CatmullRomSpline::TangentAt(double f) const {
  if (Empty() || _length <= 0.0f) return glm::vec3(0, 0, 1);
  // Half an average sample's share of the length: 4 segments of 24 samples give 0.5 / 96, about
  // 0.005.
  const double h = 0.5 / (static_cast<double>(SegmentCount()) * _samples);
  double a = f - h, b = f + h;
  if (!_closed) {
    a = std::max(0.0, a);
    b = std::min(1.0, b);
  }
  const glm::vec3 d = PointAt(b) - PointAt(a);
  const float len = glm::length(d);
  return len > 0.0f ? d / len : glm::vec3(0, 0, 1);
}

double CatmullRomSpline::NearestFraction(const glm::vec3& p) const {
  if (Empty() || _length <= 0.0f) return 0.0;
  const int segments = SegmentCount();
  double best = 0.0;
  float bestDist = INFINITY;
  const int total = segments * _samples;
  for (int i = 0; i <= total; ++i) {
    // The final sample has no segment of its own: with 3 segments of 24, i = 72 becomes segment 2
    // at t = 1.
    const int seg = std::min(i / _samples, segments - 1);
    const float t = static_cast<float>(i - seg * _samples) / static_cast<float>(_samples);
    const float d = glm::length(Evaluate(seg, t) - p);
    // Strict, so the earliest of equally near samples wins.
    if (d < bestDist) {
      bestDist = d;
      best = _cumulative[static_cast<std::size_t>(i)] / _length;
    }
  }
  return best;
}

}  // namespace engine
