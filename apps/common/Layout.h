#pragma once

#include <nlohmann/json_fwd.hpp>

namespace engine {
class Scene;
}

namespace app {

/// Where things are on screen, for automation and black-box tests (`town --print-layout`):
///
///   {"time": s, "screen": [w, h],
///    "elements": {"<path>": {"rect": [x, y, w, h], "button": bool, "interactable": bool, "text": "..."}, ...},
///    "units": {"<path>": {"active": bool, "screen": [x, y, depth], "bounds": [x, y, w, h]}, ...},
///    "lots": {"<path>": {"point": [x, y, depth], "button": "<path>"}, ...}}
///
/// Pixels from the bottom-left corner. `elements` are the interface rectangles active in the
/// hierarchy, each the bounding box of its rectangle's corners (`interactable` for buttons,
/// `text` for labels); `units` are the service units,
/// `screen` their position through the main camera and `bounds` the box round their meshes'
/// projected corners (absent when nothing of theirs is drawn or there is no main camera); `lots`
/// are the lots with a button, `point` where the button belongs over the lot through the main
/// camera and `button` the button's path in `elements` (when active).
nlohmann::json DescribeLayout(engine::Scene& scene);

}  // namespace app
