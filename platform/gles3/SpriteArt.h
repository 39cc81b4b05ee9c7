#pragma once

#include <vector>

#include "platform/gles3/SpriteAtlas.h"

namespace platform::gles3 {

/// Every sprite the town's interface names, drawn procedurally: HUD panels, coin, star and
/// crown, the buttons' faces (nine-sliced), their icons, the van of each level, the tips and
/// the tutorial hand. One pastel, sunny palette with the text's ink purple for outlines; white
/// where the designer's colour is meant to tint.
std::vector<SpriteRecipe> TownSprites();

}  // namespace platform::gles3
