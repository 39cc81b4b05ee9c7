#pragma once

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace game {

class Postman;

/// Sits on the postman's animated model, beside its animator, and relays the put-mail clip's
/// closing event to the postman. The event calls the operation "KeepMoving" by name.
class PostmanAnimationHandler : public engine::Component {
 public:
  /// The postman to resume.
  Postman* postman = nullptr;

  /// `postman`, and the operation "KeepMoving".
  static void Describe(engine::FieldTable<PostmanAnimationHandler>& t);

  void KeepMoving();
};

}  // namespace game
