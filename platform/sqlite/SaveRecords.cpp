#include "platform/sqlite/SaveRecords.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace platform::save_records {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t RowCrc(uint32_t id, std::string_view key, std::string_view value) {
  const char idBytes[4] = {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
                           static_cast<char>(id >> 24)};
  uint32_t crc = Crc32(0, std::string_view(idBytes, 4));
  crc = Crc32(crc, key);
  crc = Crc32(crc, std::string_view("\0", 1));
  return Crc32(crc, value);
}

/// SQLite's variable-length integer at `at` (1 to 9 bytes, big-endian, 7 bits a byte and all 8
/// of the ninth); false when it runs past `end`.
bool ReadVarint(const unsigned char*& at, const unsigned char* end, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= end) return false;
    const unsigned char byte = *at++;
    if (i == 8) {
      value = (value << 8) | byte;
      return true;
    }
    value = (value << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) return true;
  }
  return true;
}

/// Bytes of the integer serial types SQLite writes (1-6), or -1.
int IntegerBytes(uint64_t type) {
  static constexpr int kBytes[] = {-1, 1, 2, 3, 4, 6, 8};
  return type >= 1 && type <= 6 ? kBytes[type] : -1;
}

/// A cell of an index b-tree leaf page at `at`: the payload size, then the record of
/// (key text, value text, sum integer), all local. True with the row when the bytes are one.
bool ParseRow(const unsigned char* at, const unsigned char* end, std::string_view& key, std::string_view& value,
              int64_t& sum) {
  uint64_t payload = 0;
  if (!ReadVarint(at, end, payload) || payload < 4 || payload > static_cast<uint64_t>(end - at)) return false;
  const unsigned char* record = at;
  const unsigned char* recordEnd = at + payload;
  uint64_t headerSize = 0;
  uint64_t keyType = 0;
  uint64_t valueType = 0;
  uint64_t sumType = 0;
  if (!ReadVarint(at, recordEnd, headerSize) || headerSize < 4 || headerSize > 12) return false;
  const unsigned char* headerEnd = record + headerSize;
  if (headerEnd > recordEnd) return false;
  if (!ReadVarint(at, headerEnd, keyType) || !ReadVarint(at, headerEnd, valueType) ||
      !ReadVarint(at, headerEnd, sumType) || at != headerEnd) {
    return false;
  }
  if (keyType < 13 || keyType % 2 == 0 || valueType < 13 || valueType % 2 == 0) return false;
  const int sumBytes = IntegerBytes(sumType);
  if (sumBytes < 0) return false;
  const uint64_t keyBytes = (keyType - 13) / 2;
  const uint64_t valueBytes = (valueType - 13) / 2;
  if (headerSize + keyBytes + valueBytes + static_cast<uint64_t>(sumBytes) != payload) return false;
  key = std::string_view(reinterpret_cast<const char*>(headerEnd), keyBytes);
  value = std::string_view(reinterpret_cast<const char*>(headerEnd + keyBytes), valueBytes);
  const unsigned char* sumAt = headerEnd + keyBytes + valueBytes;
  uint64_t raw = (sumAt[0] & 0x80) != 0 ? ~uint64_t{0} : 0;  // sign-extended, big-endian
  for (int i = 0; i < sumBytes; ++i) raw = (raw << 8) | sumAt[i];
  sum = static_cast<int64_t>(raw);
  return true;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
uint64_t GetLittle(const unsigned char* at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

constexpr std::string_view kBackupMagic = "TTBACKUP";
constexpr uint32_t kBackupVersion = 1;
constexpr size_t kBackupHeader = 8 + 4 + 4 + 8 + 4;  // magic, version, id, time, the header's CRC
constexpr size_t kRowHeader = 4 + 4 + 8;             // key and value lengths, sum

/// A row whose sum fails may differ from what was written by one flipped bit: in the sum, or in
/// its key or value, where the CRC finds which. Such a row is kept as it was written.
void RepairOneBit(std::string_view key, std::string_view value, int64_t sum, const std::vector<uint32_t>& ids,
                  FoundRecords& into) {
  const auto bits = static_cast<uint64_t>(sum);
  const auto stored = static_cast<uint32_t>(bits & 0xffffffffu);
  const int64_t seq = static_cast<int64_t>((bits >> 32) & 0x7fffffffu);
  for (const uint32_t id : ids) {
    const uint32_t crc = RowCrc(id, key, value);
    if (((bits >> 63) != 0 && crc == stored) || std::has_single_bit(crc ^ stored)) {
      KeepNewer(into, key, Found{std::string(value), seq});
      return;
    }
  }
  // The CRC is linear: a bit flipped `d` bytes before the end of the checked bytes changes it by
  // the flip's own table entry carried through `d` bytes of zeros, whatever the bytes are. So the
  // difference between the sum and the CRC of what was read names the bit, walking back from the
  // end of the value: through the value, the separator, then the key.
  const size_t checked = key.size() + 1 + value.size();
  for (const uint32_t id : ids) {
    const uint32_t difference = RowCrc(id, key, value) ^ stored;
    uint32_t carried[8];
    for (int b = 0; b < 8; ++b) carried[b] = kCrcTable[1u << b];
    for (size_t d = 0; d < checked; ++d) {
      const size_t at = checked - 1 - d;  // in key, separator, value
      for (int b = 0; b < 8; ++b) {
        if (carried[b] == difference && at != key.size()) {
          std::string row;
          row.append(key).append(value);
          const size_t index = at < key.size() ? at : at - 1;
          row[index] = static_cast<char>(row[index] ^ (1 << b));
          const std::string_view fixedKey(row.data(), key.size());
          const std::string_view fixedValue(row.data() + key.size(), value.size());
          if (RowCrc(id, fixedKey, fixedValue) != stored) continue;
          KeepNewer(into, fixedKey, Found{std::string(fixedValue), seq});
          return;
        }
        carried[b] = kCrcTable[carried[b] & 0xff] ^ (carried[b] >> 8);
      }
    }
  }
}

}  // namespace

uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  crc = ~crc;
  for (const char byte : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(byte)) & 0xff] ^ (crc >> 8);
  return ~crc;
}

int64_t Sum(uint32_t id, int64_t seq, std::string_view key, std::string_view value) {
  return static_cast<int64_t>((static_cast<uint64_t>(seq) << 32) | RowCrc(id, key, value));
}

bool Verifies(uint32_t id, int64_t sum, std::string_view key, std::string_view value) {
  return sum >= 0 && static_cast<uint32_t>(static_cast<uint64_t>(sum) & 0xffffffffu) == RowCrc(id, key, value);
}

bool KeepNewer(FoundRecords& into, std::string_view key, Found found) {
  auto it = into.find(key);
  if (it == into.end()) {
    into.emplace(std::string(key), std::move(found));
    return true;
  }
  if (found.seq <= it->second.seq) return false;
  it->second = std::move(found);
  return true;
}

void ScanForRows(std::string_view bytes, const std::vector<uint32_t>& ids, FoundRecords& into) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = begin + bytes.size();
  for (const unsigned char* at = begin; at < end; ++at) {
    std::string_view key;
    std::string_view value;
    int64_t sum = 0;
    if (!ParseRow(at, end, key, value, sum)) continue;
    bool verified = false;
    for (const uint32_t id : ids) {
      if (!Verifies(id, sum, key, value)) continue;
      KeepNewer(into, key, Found{std::string(value), sum >> 32});
      verified = true;
      break;
    }
    if (!verified) RepairOneBit(key, value, sum, ids, into);
  }
}

void BeginBackup(uint32_t id, std::time_t taken, std::string& out) {
  out.clear();
  out.append(kBackupMagic);
  PutU32(out, kBackupVersion);
  PutU32(out, id);
  PutU64(out, static_cast<uint64_t>(taken));
  PutU32(out, Crc32(0, out));
}

void AppendBackupRow(std::string_view key, std::string_view value, int64_t sum, std::string& out) {
  PutU32(out, static_cast<uint32_t>(key.size()));
  PutU32(out, static_cast<uint32_t>(value.size()));
  PutU64(out, static_cast<uint64_t>(sum));
  out.append(key);
  out.append(value);
}

bool DecodeBackup(std::string_view bytes, Backup& backup) {
  backup = Backup{};
  if (bytes.size() < kBackupHeader || bytes.substr(0, kBackupMagic.size()) != kBackupMagic) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  if (GetLittle(at + 8, 4) != kBackupVersion) return false;
  if (GetLittle(at + kBackupHeader - 4, 4) != Crc32(0, bytes.substr(0, kBackupHeader - 4))) return false;
  backup.id = static_cast<uint32_t>(GetLittle(at + 12, 4));
  backup.taken = static_cast<std::time_t>(GetLittle(at + 16, 8));
  size_t offset = kBackupHeader;
  while (offset + kRowHeader <= bytes.size()) {
    const uint64_t keyBytes = GetLittle(at + offset, 4);
    const uint64_t valueBytes = GetLittle(at + offset + 4, 4);
    const auto sum = static_cast<int64_t>(GetLittle(at + offset + 8, 8));
    if (keyBytes + valueBytes > bytes.size() - offset - kRowHeader) break;  // a length is damaged
    const std::string_view key = bytes.substr(offset + kRowHeader, keyBytes);
    const std::string_view value = bytes.substr(offset + kRowHeader + keyBytes, valueBytes);
    if (Verifies(backup.id, sum, key, value)) KeepNewer(backup.records, key, Found{std::string(value), sum >> 32});
    offset += kRowHeader + keyBytes + valueBytes;
  }
  return true;
}

}  // namespace platform::save_records
