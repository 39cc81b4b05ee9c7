#pragma once

namespace game {

/// First-run tips.
class TipsManager {
 public:
  /// True from program start; cleared when a saved game is found, so tips show only in a run
  /// that started without a game record.
  static inline bool isFirstLoad = true;
};

}  // namespace game
