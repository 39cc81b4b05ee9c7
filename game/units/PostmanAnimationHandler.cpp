/*
 * Forwards an animation event to the assigned postman, so the clip can name an operation on its
 * own object.
 */
#include "game/units/PostmanAnimationHandler.h"

#include "game/units/Postman.h"

namespace game {

void PostmanAnimationHandler::Describe(engine::FieldTable<PostmanAnimationHandler>& t) {
  t.Field("postman", &PostmanAnimationHandler::postman).Operation("KeepMoving", &PostmanAnimationHandler::KeepMoving);
}

void PostmanAnimationHandler::KeepMoving() {
  if (postman != nullptr) postman->KeepMoving();
}

}  // namespace game
