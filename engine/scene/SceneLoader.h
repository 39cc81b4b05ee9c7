#pragma once

#include <string>
#include <string_view>

namespace engine {

class Scene;
class WorldObject;

/// Builds world objects from scene and prefab JSON.
///
/// A scene file is {"prefabs": {name: object, ...} (optional), "objects": [object, ...]}. An
/// object is
///   {"name": "Lot0", "tag": "Segment", "layer": 0, "active": true,
///    "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
///    "components": [{"type": "HouseButton", "<field>": value, ...}],
///    "children": [object, ...]}
/// or a prefab instance {"prefab": "<name or file>", ... root keys to change ...,
///   "overrides": [{"path": "Button", "active": false,
///                  "components": {"HouseButton": {"<field>": value}}}]}.
/// A prefab is found among the scene's own "prefabs" first, then as a file under the asset
/// root ({"root": object}). All positions are local; references are object paths (see
/// `FieldReader`). Any bad input throws `DataError` naming the file, the object path and the
/// field; nothing is left half-built in the scene when that happens.
class SceneLoader {
 public:
  /// Loads a scene file, by its path under the asset root.
  static void LoadFile(Scene& scene, const std::string& file);
  /// Loads scene JSON text; `fileName` names it in messages.
  static void LoadText(Scene& scene, std::string_view text, const std::string& fileName);
};

}  // namespace engine
