/*
 * Enters the tips, hand and lot layout components in the global registry, each under a string
 * equal to its class name.
 */
#include "game/ui/TipsRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/ui/GamePlayHand.h"
#include "game/ui/LotButtonLayout.h"
#include "game/ui/TipsManager.h"

namespace game {

void RegisterTipsComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<TipsManager>("TipsManager");
  r.Register<GamePlayHand>("GamePlayHand");
  r.Register<LotButtonLayout>("LotButtonLayout");
}

}  // namespace game
