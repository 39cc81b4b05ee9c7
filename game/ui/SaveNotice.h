#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Label;
class RectTransform;
}  // namespace engine

namespace game {

/// Tells the player, on screen, while saves are not reaching the store (a full disk): `panel`
/// shows with "Not saved: <why> (retrying)" from the first failed commit and hides again after
/// the next one that succeeds. The component's own object stays active; only `panel` toggles.
class SaveNotice : public engine::Component {
 public:
  engine::RectTransform* panel = nullptr;
  engine::Label* text = nullptr;

  static void Describe(engine::FieldTable<SaveNotice>& t);

  /// The line shown for a commit failure of `reason`.
  static std::string Line(const std::string& reason);

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  void Show(bool shown);
  std::string _shownReason;
  bool _shown = true;
};

}  // namespace game
