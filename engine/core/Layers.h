#pragma once

#include <cstdint>

namespace engine {

/// Layer numbers with a fixed meaning; the scene may use the others freely.
namespace Layers {
inline constexpr int Default = 0;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Interface = 5;
}  // namespace Layers

using LayerMask = std::uint32_t;
inline constexpr LayerMask AllLayers = 0xFFFFFFFFu;
/// The mask raycasts use unless told otherwise: every layer but Ignore Raycast.
inline constexpr LayerMask DefaultRaycastLayers = AllLayers & ~(1u << Layers::IgnoreRaycast);
constexpr LayerMask LayerBit(int layer) { return 1u << layer; }

}  // namespace engine
