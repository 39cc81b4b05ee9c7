#include "game/monument/CentralObject.h"

namespace game {

void CentralObject::LoadData(std::int32_t level) { _level = level; }

void CentralObject::Init() { _level = 0; }

}  // namespace game
