// A damaged save never means a fresh town: every single-bit flip and every truncation of the
// save's files is opened, and what the store reads is compared with the last state the game
// saved and with the backup's older one.
//
// Two saves are damaged: one closed cleanly (the database file alone) and one whose game was
// killed (the file and its WAL, each holding the last commit); the backup holds an older state.
// The sweeps sample (every 7th bit, and every bit of the first 128 bytes where the file header
// and the page headers live; beside a WAL, where SQLite reads the table page from the WAL, every
// 29th; every 61st length) so that they run in seconds; TOWN_STORE_DAMAGE_STRIDE=1 runs every bit
// and every length.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sqlite/SqliteStore.h"
#include "tests/platform/FileBytes.h"

namespace {

namespace fs = std::filesystem;
using platform::SqliteStore;
using Records = std::map<std::string, std::string>;

using testing_files::ReadBytes;
using testing_files::WriteBytes;

/// The records of a town `n` minutes into a game, as the game writes them.
Records Town(int n) {
  Records records;
  records["GameData"] = nlohmann::json{{"money", 1000.5 * n},
                                       {"stars", n},
                                       {"centralObjectLevel", n % 9},
                                       {"segmentsLevels", {2, 2, 1, n % 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}
                            .dump();
  const char* units[] = {"Lawnmower", "Postman", "Biker", "Taxi", "Van"};
  for (int unit = 0; unit < 5; ++unit) {
    records[units[unit]] = nlohmann::json{{"position", 0.125 * unit + 0.01 * n}, {"level", n + unit}}.dump();
  }
  records["Preferences"] = R"({"sound":true,"music":false,"haptics":true})";
  return records;
}

void Write(SqliteStore& store, const Records& records) {
  for (const auto& [key, value] : records) {
    store.SetString(key, value);
    store.Save();
  }
}

Records Read(const SqliteStore& store) {
  Records records;
  for (const std::string& key : store.Keys()) records[key] = *store.GetString(key);
  return records;
}

int Stride() {
  const char* stride = std::getenv("TOWN_STORE_DAMAGE_STRIDE");
  return stride != nullptr ? std::max(1, std::atoi(stride)) : 0;
}

/// What a damaged save opened as.
struct Outcome {
  int whole = 0;     ///< every record as last saved
  int restored = 0;  ///< some records from the backup's older state, none lost
  int partial = 0;   ///< some record missing or neither the last state's nor the backup's
  int fresh = 0;     ///< nothing of the town: a fresh start
  int refused = 0;   ///< the store did not open (the app stops and says why)
  std::vector<std::string> examples;

  void Count(const SqliteStore& store, const Records& last, const Records& backup, const std::string& what) {
    if (!store.IsOpen()) {
      ++refused;
      if (examples.size() < 8) examples.push_back(what + ": not opened: " + store.Status().detail);
      return;
    }
    const Records found = Read(store);
    bool any = false;
    bool allLast = found.size() == last.size();
    bool allKnown = allLast;
    for (const auto& [key, value] : last) {
      auto it = found.find(key);
      if (it == found.end()) {
        allLast = allKnown = false;
        continue;
      }
      any = true;
      if (it->second != value) allLast = false;
      if (it->second != value && it->second != backup.at(key)) allKnown = false;
    }
    if (!any) {
      ++fresh;
    } else if (allLast) {
      ++whole;
    } else if (allKnown) {
      ++restored;
    } else {
      ++partial;
    }
    if (!any || !allKnown) {
      if (examples.size() < 8) examples.push_back(what + (any ? ": a record lost or changed" : ": a fresh town"));
    }
  }
  int Total() const { return whole + restored + partial + fresh + refused; }
  std::string Summary() const {
    return std::to_string(Total()) + " opened: " + std::to_string(whole) + " whole, " + std::to_string(restored) +
           " restored from the backup, " + std::to_string(partial) + " with a record lost or changed, " +
           std::to_string(fresh) + " fresh towns, " + std::to_string(refused) + " refused";
  }
};

class SqliteDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In memory where there is a tmpfs: each healed open syncs its new files.
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "town-damage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _root = pattern;
    _made = _root / "made";
    _work = _root / "work";
  }
  void TearDown() override { fs::remove_all(_root); }

  /// A save closed cleanly at `Town(2)` after one at `Town(1)`; the files of the folder.
  std::map<std::string, std::string> CleanSave() {
    {
      SqliteStore store(_made);
      Write(store, Town(1));
      EXPECT_TRUE(store.CommitPending());
    }
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(_made)) {
      files[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    {
      SqliteStore store(_made);
      Write(store, Town(2));
      EXPECT_TRUE(store.CommitPending());
    }
    files["save.db"] = ReadBytes(_made / "save.db");
    files.erase("save.lock");
    return files;
  }

  /// A save killed after committing `Town(2)`, after a clean close at `Town(1)`: the database file
  /// and its WAL, each holding the last commit.
  std::map<std::string, std::string> KilledSave() {
    std::map<std::string, std::string> files = CleanSave();
    for (const auto& [name, bytes] : files) WriteBytes(_made / name, bytes);
    fs::remove(_made / "save.db");
    {
      SqliteStore store(_made);
      Write(store, Town(1));
      EXPECT_TRUE(store.CommitPending());
    }
    files["save.backup"] = ReadBytes(_made / "save.backup");
    const pid_t child = fork();
    if (child == 0) {
      SqliteStore* store = new SqliteStore(_made);
      Write(*store, Town(2));
      _exit(store->CommitPending() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    files["save.db"] = ReadBytes(_made / "save.db");
    files["save.db-wal"] = ReadBytes(_made / "save.db-wal");
    return files;
  }

  /// Opens the folder made of `files`, with `name` replaced by `bytes`, and counts the outcome.
  void OpenDamaged(std::map<std::string, std::string> files, const std::string& name, const std::string& bytes,
                   const std::string& what, Outcome& outcome) {
    fs::remove_all(_work);
    fs::create_directories(_work);
    files[name] = bytes;
    for (const auto& [file, content] : files) WriteBytes(_work / file, content);
    SqliteStore store(_work);
    outcome.Count(store, Town(2), Town(1), what);
  }

  /// Standard error goes nowhere while `run` runs: the store's one line per damaged file, by the
  /// thousand, would drown the test's output.
  template <typename Run>
  static void Quietly(Run run) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(null);
  }

  fs::path _root;
  fs::path _made;
  fs::path _work;
};

TEST_F(SqliteDamageTest, NoSingleBitFlipOfTheSaveGivesAFreshTown) {
  const std::map<std::string, std::string> files = CleanSave();
  const std::string& db = files.at("save.db");
  ASSERT_EQ(db.size(), 4096u);
  const int stride = Stride();
  Outcome outcome;
  Quietly([&] {
    for (size_t bit = 0; bit < db.size() * 8; ++bit) {
      if (stride == 0 ? bit >= 128 * 8 && bit % 7 != 0 : bit % static_cast<size_t>(stride) != 0) continue;
      std::string bytes = db;
      bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
      OpenDamaged(files, "save.db", bytes, "bit " + std::to_string(bit), outcome);
    }
  });
  std::printf("single-bit flips of save.db: %s\n", outcome.Summary().c_str());
  for (const std::string& example : outcome.examples) std::printf("  %s\n", example.c_str());
  EXPECT_EQ(outcome.fresh, 0);
  EXPECT_EQ(outcome.partial, 0);
  EXPECT_EQ(outcome.refused, 0);
}

TEST_F(SqliteDamageTest, NoTruncationOfTheSaveGivesAFreshTown) {
  const std::map<std::string, std::string> files = CleanSave();
  const std::string& db = files.at("save.db");
  const int stride = Stride() != 0 ? Stride() : 61;
  Outcome outcome;
  Quietly([&] {
    for (size_t length = 0; length < db.size(); length += static_cast<size_t>(stride)) {
      OpenDamaged(files, "save.db", db.substr(0, length), "length " + std::to_string(length), outcome);
    }
  });
  std::printf("truncations of save.db: %s\n", outcome.Summary().c_str());
  for (const std::string& example : outcome.examples) std::printf("  %s\n", example.c_str());
  EXPECT_EQ(outcome.fresh, 0);
  EXPECT_EQ(outcome.partial, 0);
  EXPECT_EQ(outcome.refused, 0);
}

// A WAL copied in from another save folder: SQLite would replay it over this save; its rows fail
// this save's id, and the town stays this folder's own.
TEST_F(SqliteDamageTest, AWalFromAnotherSaveIsNotTakenForThisOne) {
  std::map<std::string, std::string> files = KilledSave();
  const fs::path other = _root / "other";
  {
    SqliteStore store(other);
    Write(store, Town(7));
    EXPECT_TRUE(store.CommitPending());
  }
  const pid_t child = fork();
  if (child == 0) {
    SqliteStore* store = new SqliteStore(other);
    Write(*store, Town(8));
    _exit(store->CommitPending() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Outcome outcome;
  Quietly([&] { OpenDamaged(files, "save.db-wal", ReadBytes(other / "save.db-wal"), "another save's WAL", outcome); });
  EXPECT_EQ(outcome.whole, 1) << outcome.Summary();
}

TEST_F(SqliteDamageTest, NoFlipOrCutOfAKilledGamesFilesGivesAFreshTown) {
  const std::map<std::string, std::string> files = KilledSave();
  const std::string& wal = files.at("save.db-wal");
  ASSERT_GT(wal.size(), 2048u);
  const int stride = Stride();
  Outcome flips;
  Outcome cuts;
  Outcome emptyDatabase;
  Outcome databaseFlips;
  Outcome databaseCuts;
  const std::string& db = files.at("save.db");
  Quietly([&] {
    // The database file beside its WAL: sparser, as SQLite reads the table page from the WAL.
    for (size_t bit = 0; bit < db.size() * 8; ++bit) {
      if (stride == 0 ? bit >= 100 * 8 && bit % 29 != 0 : bit % static_cast<size_t>(stride) != 0) continue;
      std::string bytes = db;
      bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
      OpenDamaged(files, "save.db", bytes, "bit " + std::to_string(bit) + " beside the WAL", databaseFlips);
    }
    for (size_t bit = 0; bit < wal.size() * 8; ++bit) {
      if (stride == 0 ? bit >= 128 * 8 && bit % 7 != 0 : bit % static_cast<size_t>(stride) != 0) continue;
      std::string bytes = wal;
      bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
      OpenDamaged(files, "save.db-wal", bytes, "WAL bit " + std::to_string(bit), flips);
    }
    const size_t step = stride != 0 ? static_cast<size_t>(stride) : 61;
    for (size_t length = 0; length < wal.size(); length += step) {
      OpenDamaged(files, "save.db-wal", wal.substr(0, length), "WAL length " + std::to_string(length), cuts);
    }
    OpenDamaged(files, "save.db", "", "an empty save.db beside its WAL", emptyDatabase);
    for (size_t length = 1; length < db.size(); length += step) {
      OpenDamaged(files, "save.db", db.substr(0, length), "length " + std::to_string(length) + " beside the WAL",
                  databaseCuts);
    }
  });
  for (const auto& [what, outcome] : {std::pair{"single-bit flips of the WAL", &flips},
                                      std::pair{"truncations of the WAL", &cuts},
                                      std::pair{"an empty save.db beside its WAL", &emptyDatabase},
                                      std::pair{"single-bit flips of save.db beside its WAL", &databaseFlips},
                                      std::pair{"truncations of save.db beside its WAL", &databaseCuts}}) {
    SCOPED_TRACE(what);
    std::printf("%s: %s\n", what, outcome->Summary().c_str());
    for (const std::string& example : outcome->examples) std::printf("  %s\n", example.c_str());
    EXPECT_EQ(outcome->fresh, 0);
    EXPECT_EQ(outcome->partial, 0);
    EXPECT_EQ(outcome->refused, 0);
  }
}

}  // namespace
