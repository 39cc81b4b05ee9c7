#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/Component.h"

namespace game {

/// Base of the path-following units that earn money.
class Unit : public engine::Component {
 public:
  /// The class name of the unit's kind; its save record is stored under this key.
  virtual std::string_view KindName() const = 0;
  std::int32_t Level() const { return _level; }
  /// Place along the unit's path, a fraction 0..1.
  double SplinePosition() const { return _splinePosition; }

 protected:
  std::int32_t _level = 0;
  double _splinePosition = 0.0;
};

}  // namespace game
