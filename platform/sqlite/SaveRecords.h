#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The checked form of the save store's records, how to find them in the bytes of a damaged file,
/// and the backup file that holds an older copy of them.
///
/// Every row of `kv` carries `sum`: the commit's sequence number in the high 32 bits and a CRC-32
/// of the save's id, the key and the value in the low 32. The id is the database header's
/// application id, drawn at random when the file is made, so a row from another save (a WAL
/// copied in from another folder) fails the check as surely as a flipped bit does.
namespace save_records {

/// One record found somewhere, with the sequence number of the commit that wrote it (0 for a
/// row that carried no sum).
struct Found {
  std::string value;
  int64_t seq = 0;
};
using FoundRecords = std::map<std::string, Found, std::less<>>;

uint32_t Crc32(uint32_t crc, std::string_view bytes);
/// The `sum` column of a row.
int64_t Sum(uint32_t id, int64_t seq, std::string_view key, std::string_view value);
/// Whether `sum` is the right one for the row under `id`.
bool Verifies(uint32_t id, int64_t sum, std::string_view key, std::string_view value);

/// Finds, at every offset of `bytes` (a database file or a WAL, whatever state it is in), the
/// cells of `kv` rows that verify under one of `ids`, and keeps for each key the newest found
/// (the highest sequence number) in `into`. Needs no intact header, page or cell pointer: only
/// the row's own bytes.
void ScanForRows(std::string_view bytes, const std::vector<uint32_t>& ids, FoundRecords& into);

/// Keeps `found` in `into` when it is newer than what `into` holds for `key`. Returns whether it
/// was kept.
bool KeepNewer(FoundRecords& into, std::string_view key, Found found);

/// The backup file: a header (magic, version, the save's id, when the state was taken) and the
/// rows, each checked by its own sum, so a damaged backup still gives every row it holds intact.
struct Backup {
  uint32_t id = 0;
  std::time_t taken = 0;
  FoundRecords records;
};
/// Starts the bytes of a backup in `out` (its room is reused); rows follow with `AppendBackupRow`.
void BeginBackup(uint32_t id, std::time_t taken, std::string& out);
void AppendBackupRow(std::string_view key, std::string_view value, int64_t sum, std::string& out);
/// Reads a backup; false when its header is not one (rows that fail their check are skipped).
bool DecodeBackup(std::string_view bytes, Backup& backup);

}  // namespace save_records
}  // namespace platform
