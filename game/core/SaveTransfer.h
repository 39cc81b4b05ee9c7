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
/// records, the preferences: all but the records kept aside, below), base64url without padding;
/// each record's text is a JSON string, or {"bytes": base64url} when it is not UTF-8 (a record
/// damaged on the device travels byte for byte rather than stopping the export);
/// `<checksum>` the CRC-32 of those base64 characters in 8 hex digits. Whitespace anywhere in a
/// pasted code is ignored (mail and notes wrap long lines).
///
/// Kept aside and never part of a code: "SaveBeforeImport" (the code of the save an import
/// replaced, so a wrong import can be undone), the "<key>.unreadable" copies of records that
/// could not be read, and records whose key is not UTF-8 (the game names none so; an import
/// leaves them in place).
using SaveRecords = std::map<std::string, std::string, std::less<>>;

inline constexpr int kSaveCodeVersion = 1;
inline constexpr std::string_view kSaveBeforeImportKey = "SaveBeforeImport";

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
/// "SaveBeforeImport", every other record not in `records` is removed (a unit that was bought
/// here but not in the imported game must not stay bought), then the store saves and commits.
void ReplaceSave(engine::KeyValueStore& store, const SaveRecords& records);

/// The settings panel's "export" and "import" of the whole save as a text code, through the
/// scene's `engine::SaveExchange`. Both do nothing when the platform has no exchange or the
/// scene no store.
void ExportSave(engine::Scene& scene);
/// Asks for a code; a code that is not a save is refused with a message and changes nothing,
/// a good one keeps the current save aside, replaces the records and reloads the town.
void ImportSave(engine::Scene& scene);

}  // namespace game
