#pragma once

namespace game {

/// Hands the game its save order: the lots, then the units, then the monument, then money and
/// stars at load; the game record (money, stars, the monument's paid level and the lots'
/// levels), then each bought unit's record at save. Called once by `RegisterComponents`.
void UseTownSaveOrder();

}  // namespace game
