#pragma once

#include <stdexcept>
#include <string>

namespace engine {

/// Bad designer data (a balance asset, a scene, a prefab): the message names the file, the
/// place in it and the field, so a designer can fix it without reading code.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
