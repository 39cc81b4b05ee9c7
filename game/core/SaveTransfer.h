#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class KeyValueStore;
class Scene;
}  // namespace engine

namespace game {

/// The whole save as one line of text, for players whose browser may evict its storage:
///
///   TINYTOWN<version>-<records>-<checksum>
///
/// `<records>` is a JSON object of every record the store holds (the game record, the unit
/// records, the preferences: all but the records kept aside, below; each record's text is a JSON
/// string, or {"bytes": base64url} when it is not UTF-8, so a record damaged on the device travels
/// byte for byte rather than stopping the export), base64url without padding;
/// `<checksum>` the CRC-32 of those base64 characters in 8 hex digits. Whitespace anywhere in a
/// pasted code is ignored (mail and notes wrap long lines).
///
/// Kept aside and never part of a code (a code carries the town, not its history): the saves
/// that imports replaced, newest first under "SaveBeforeImport", then "SaveBeforeImport.2",
/// ".3" (each the code of that save, so a wrong import can be undone), and the
/// "<key>.unreadable", "<key>.unreadable.2", ... copies of records that could not be read, the
/// device's "LastSeen" (when it last showed a town: see `LastSeen`), and
/// records whose key is not UTF-8 (the game names none so; an import leaves them in place). A
/// code that holds such records (older builds wrote the numbered unreadable copies into codes)
/// has them dropped at import: this store's own copies stay as they are.
using SaveRecords = std::map<std::string, std::string, std::less<>>;

inline constexpr int kSaveCodeVersion = 1;
inline constexpr std::string_view kSaveBeforeImportKey = "SaveBeforeImport";
/// How many saves from before an import are kept; an import past them drops the oldest.
inline constexpr int kKeptImports = 3;

/// Where the `n`th newest save from before an import is kept (from 1).
std::string SaveBeforeImportKey(int n);
/// Whether a record is kept aside: neither exported, nor replaced or removed by an import.
bool IsKeptAside(std::string_view key);
/// How many saves from before an import the store keeps, so many imports can be undone.
int KeptImports(const engine::KeyValueStore& store);

/// The code of the store's records now.
std::string EncodeSave(const engine::KeyValueStore& store);

/// What a pasted code holds: the records, or the message that says why it is refused.
struct DecodedSave {
  std::optional<SaveRecords> records;
  std::string error;
};
/// Reads a code and checks it: its form, version, checksum, and that its game and unit records
/// are readable. A code with no game record is refused too (it would start the town afresh).
DecodedSave DecodeSave(std::string_view code);

/// Replaces the store's records with `records`: the current save's code goes under
/// "SaveBeforeImport" (the older ones move one place back, the oldest of `kKeptImports` goes),
/// every other record not in `records` is removed (a unit that was bought here but not in the
/// imported game must not stay bought), then the store saves and commits.
void ReplaceSave(engine::KeyValueStore& store, const SaveRecords& records);

/// Puts back the newest save kept from before an import, in place of the current records (which
/// go: the undo is of the import), the older kept ones moving one place up; then the store saves
/// and commits. Returns why nothing changed, for the player: no import to undo, or a kept save
/// that cannot be read; empty when it was restored.
std::string UndoImport(engine::KeyValueStore& store);

/// The settings panel's "export" and "import" of the whole save as a text code, through the
/// scene's `engine::SaveExchange`. Both do nothing when the platform has no exchange or the
/// scene no store.
void ExportSave(engine::Scene& scene);
/// Asks for a code; a code that is not a save is refused with a message and changes nothing,
/// a good one keeps the current save aside, replaces the records and reloads the town. The
/// scene is then left without a store (the town in memory saves nothing more; the platform's
/// reload opens the store again).
void ImportSave(engine::Scene& scene);
/// The settings panel's "undo import": `UndoImport` on the scene's store, then the town reloads
/// as after an import, the scene left without a store; a refusal is shown through the exchange.
/// Nothing without an exchange or a store.
void UndoImport(engine::Scene& scene);

}  // namespace game
