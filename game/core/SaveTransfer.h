#pragma once

namespace engine {
class Scene;
}

namespace game {

/// The settings panel's "export" and "import" of the whole save as a text code, through the
/// scene's `engine::SaveExchange`. Both do nothing when the platform has no exchange.
void ExportSave(engine::Scene& scene);
/// Asks for a code; a code that is not a save is refused with a message and changes nothing,
/// a good one keeps the current save aside, replaces the records and reloads the town.
void ImportSave(engine::Scene& scene);

}  // namespace game
