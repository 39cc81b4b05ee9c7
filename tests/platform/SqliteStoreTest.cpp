#include "platform/sqlite/SqliteStore.h"
#include "tests/platform/FileBytes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::SqliteStore;
using Records = std::map<std::string, std::string>;

// SavedState indexes this array with a fixed bound of 5, so the two must change together.
// CheckSavedState walks it to find unit records that exist without GameData.
const char* const kUnitKeys[] = {"Lawnmower", "Postman", "Biker", "Taxi", "Van"};

// Gives each test a temporary root of its own. The save folder below it is named but not created,
// so opening a store there also covers creating the folder.
class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable string
    // and is read back as the root afterwards.
    std::string pattern = (fs::temp_directory_path() / "town-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _root = pattern;
    _folder = _root / "save";
  }
  void TearDown() override { fs::remove_all(_root); }

  // Built from _folder at each call, so a test that points _folder elsewhere moves the expected
  // file along with it.
  fs::path File() const { return _folder / "save.db"; }

  fs::path _root;
  fs::path _folder;
};

// Saves after each key but does not commit, so several saves are waiting when it returns. Callers
// run CommitPending, or destroy the store, to get them into the file.
void Write(SqliteStore& store, const Records& records) {
  for (const auto& [key, value] : records) {
    store.SetString(key, value);
    store.Save();
  }
}

/// Every record of the file, read through a connection of its own.
Records FileRecords(const fs::path& file) {
  Records records;
  sqlite3* db = nullptr;
  // Opening without the create flag makes a missing file an error instead of a new empty database.
  // Write access lets SQLite recover a write-ahead log left behind by a process that died.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &select, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // The expectations above do not stop the function, so a failed prepare arrives here as a null
  // statement and yields an empty map.
  while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
    // The value is built from its byte count, not up to the first zero byte, so a comparison sees
    // exactly what is stored.
    records[reinterpret_cast<const char*>(sqlite3_column_text(select, 0))] =
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                    static_cast<size_t>(sqlite3_column_bytes(select, 1)));
  }
  // The statement has to go first: sqlite3_close refuses to close a connection that still has an
  // open statement, and the leftover connection could disturb the next store on this file. Both
  // calls accept null.
  sqlite3_finalize(select);
  sqlite3_close(db);
  return records;
}

using testing_files::ReadBytes;
using testing_files::WriteBytes;

// A final newline does not add an empty entry, and empty text gives no entries, so the size is the
// number of lines reported.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// Waits for a forked child and gives its exit code, or -1 when a signal ended it.
int WaitForChild(pid_t child) {
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- round trips ------------------------------------------------------------------------------

TEST_F(SqliteStoreTest, RoundTripAcrossReopen) {
  // The values cover an empty string, which must differ from a missing key, quotes and SQL text
  // that would break a statement pasted together from strings, and multi-byte UTF-8. Together they
  // must stay small: the store warns about outgrown records, and this test expects silence.
  const Records records = {
      {"GameData", R"({"money":12.5,"stars":3,"centralObjectLevel":1,"segmentsLevels":[2,1,0,0,0]})"},
      {"Van", R"({"position":0.25,"level":3})"},
      {"Empty", ""},
      {"Quotes", R"(it's "quoted"; DROP TABLE kv; --)"},
      {"Unicode", "caf\xC3\xA9 \xE2\x9C\x93"},
      {"Long", std::string(400, 'x')},
  };
  testing::internal::CaptureStderr();
  {
    // The inner scope closes this store before the next one opens. While it lives it owns the
    // folder, and the second store would be refused.
    SqliteStore store(_folder);
    EXPECT_TRUE(store.IsOpen());
    Write(store, records);
    EXPECT_TRUE(store.CommitPending());
  }
  SqliteStore reopened(_folder);
  for (const auto& [key, value] : records) {
    EXPECT_TRUE(reopened.HasKey(key)) << key;
    EXPECT_EQ(reopened.GetString(key), value) << key;
  }
  // A missing key gives nullopt, while the key "Empty" above must exist and give an empty string.
  EXPECT_FALSE(reopened.HasKey("Missing"));
  EXPECT_EQ(reopened.GetString("Missing"), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Pins down which calls put a value into the file. Save fixes the values as they are at that
// moment, and CommitPending or the destructor writes them; a value that was set but not saved
// stays in memory.
TEST_F(SqliteStoreTest, WhatReachesTheFile) {
  struct Case {
    const char* name;
    std::function<void(SqliteStore&)> play;
    Records file;
  };
  const Case cases[] = {
      {"saved and committed",
       [](SqliteStore& s) {
         s.SetString("Taxi", "1");
         s.Save();
         EXPECT_TRUE(s.CommitPending());
       },
       {{"Taxi", "1"}}},
      {"saved, then the store is destroyed before the frame ends",
       [](SqliteStore& s) {
         // There is no CommitPending here, so the record can reach the file only through the
         // destructor.
         s.SetString("Taxi", "1");
         s.Save();
       },
       {{"Taxi", "1"}}},
      {"set but never saved",
       [](SqliteStore& s) {
         s.SetString("Taxi", "1");
         // A commit with nothing saved still succeeds. The file then exists with an empty table,
         // which is why FileRecords can read it and find no records.
         EXPECT_TRUE(s.CommitPending());
       },
       {}},
      {"set again after the save",
       [](SqliteStore& s) {
         s.SetString("Taxi", "1");
         s.Save();
         // The second value comes after Save, so the store answers "2" while the commit writes the
         // "1" that was saved.
         s.SetString("Taxi", "2");
         EXPECT_TRUE(s.CommitPending());
         EXPECT_EQ(s.GetString("Taxi"), "2");
       },
       {{"Taxi", "1"}}},
      {"later commits overwrite, untouched keys stay",
       [](SqliteStore& s) {
         // The second commit mentions Taxi alone. Van must survive it, so a commit may not replace
         // the table with just the latest keys.
         Write(s, {{"Taxi", "1"}, {"Van", "1"}});
         EXPECT_TRUE(s.CommitPending());
         Write(s, {{"Taxi", "2"}});
         EXPECT_TRUE(s.CommitPending());
       },
       {{"Taxi", "2"}, {"Van", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an empty folder, otherwise the records of the previous case would show up in
    // this one's file.
    fs::remove_all(_folder);
    {
      // The store must be gone before the file is compared, since one case relies on its
      // destructor to write.
      SqliteStore store(_folder);
      c.play(store);
    }
    EXPECT_EQ(FileRecords(File()), c.file);
  }
}

TEST_F(SqliteStoreTest, RecordsBeyondOnePageRoundTripAndWarnOnce) {
  // 5000 bytes exceed the 4096 that a whole file with one small record takes in the damage tests
  // below.
  const std::string big(5000, 'b');
  testing::internal::CaptureStderr();
  {
    SqliteStore store(_folder);
    for (int i = 0; i < 3; ++i) {
      // The appended digit makes the three values differ, so each commit has something new to
      // write. The file must end up with the one ending in "2", yet the warning may appear once
      // only.
      Write(store, {{"GameData", big + std::to_string(i)}});
      EXPECT_TRUE(store.CommitPending());
    }
  }
  std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(File().string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("outgrown one page"), std::string::npos) << lines[0];
  EXPECT_EQ(FileRecords(File()), (Records{{"GameData", big + "2"}}));
}

// --- failures ---------------------------------------------------------------------------------

// A commit that fails part-way through writing leaves the file as it was, even when the game
// dies right after; once the cause is gone the next commit writes everything that was saved. The
// full disk is a file size limit in a child process; the big record is written last, after the
// small ones already went through.
TEST_F(SqliteStoreTest, CommitIsAllOrNothing) {
  const Records before = {{"GameData", R"({"money":1.5})"}, {"Taxi", R"({"position":0.1,"level":1})"}};
  // Yearbook sorts after the other keys, and its 8000 bytes cannot fit under the 4096-byte limit
  // set below.
  const Records after = {{"GameData", R"({"money":2.5})"}, {"Taxi", R"({"position":0.2,"level":2})"},
                         {"Yearbook", std::string(8000, 'y')}};
  for (bool spaceComesBack : {false, true}) {
    SCOPED_TRACE(spaceComesBack ? "space comes back" : "game dies after the failure");
    fs::remove_all(_folder);
    {
      // The parent commits the old state and closes the store before forking, so the child can own
      // the folder and has a complete save to fall back on.
      SqliteStore store(_folder);
      Write(store, before);
      ASSERT_TRUE(store.CommitPending());
    }
    // Capturing before the fork matters: the child inherits the redirected standard error, so the
    // parent can read what the child's store printed.
    testing::internal::CaptureStderr();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SqliteStore store(_folder);
      Write(store, after);
      // The default action of this signal ends the process. Ignored, a write beyond the limit
      // fails with an error that the store can handle.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      rlimit full = limit;
      // Only the soft limit is lowered. The hard limit stays, so the child may raise the soft one
      // again later without privileges.
      full.rlim_cur = 4096;
      setrlimit(RLIMIT_FSIZE, &full);
      // The child's assertions would not reach the parent's test result, so it collects bits
      // instead: 1 for a commit that claimed success on a full disk, 2 for one that failed after
      // space returned, 4 for wrong trouble information. Zero means that everything held.
      int result = 0;
      // The limit alone is no trouble yet; it must appear with the first failed commit.
      if (store.CurrentTrouble()) result |= 4;
      if (store.CommitPending()) result |= 1;
      const auto trouble = store.CurrentTrouble();
      if (!trouble || trouble->reason.empty()) result |= 4;
      // A second attempt fails the same way. It must keep the original start time and, as the
      // parent checks below, not print a second report.
      if (store.CommitPending()) result |= 1;
      // The trouble dates from the first failure, not the latest retry.
      if (!store.CurrentTrouble() || store.CurrentTrouble()->since != trouble->since) result |= 4;
      if (spaceComesBack) {
        setrlimit(RLIMIT_FSIZE, &limit);
        // Nothing is set or saved again before this commit, so it succeeds with the right content
        // only if the failed one kept its records pending.
        if (!store.CommitPending()) result |= 2;
        if (store.CurrentTrouble()) result |= 4;
      }
      _exit(result);  // No destructor: the game dies here.
    }
    EXPECT_EQ(WaitForChild(child), 0);
    std::vector<std::string> reports;
    for (const std::string& line : Lines(testing::internal::GetCapturedStderr())) {
      // Counts just the failure report, because the large record may cause other messages.
      if (line.find("keeping saves in memory") != std::string::npos) reports.push_back(line);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(File().string()), std::string::npos) << reports[0];
    // Reading the file also recovers whatever log the dead child left. The result must be entirely
    // the old state or entirely the new one, with no mixture such as the new Taxi beside the old
    // GameData.
    EXPECT_EQ(FileRecords(File()), spaceComesBack ? after : before);
  }
}

// A store that could not read its file must never write into it, not even once the cause is
// gone: the file may hold a save this run never saw, and the game's fresh start would replace it.
TEST_F(SqliteStoreTest, StoreThatCannotBeOpenedNeverWritesEvenOnceTheCauseIsGone) {
  struct Case {
    const char* name;
    const char* reason;
    bool needsNonRoot;
  };
  const Case cases[] = {
      {"folder blocked by a file", "Not a directory", false},
      {"save.db is a folder", "it is a folder, not a file", false},
      {"save.db is a pipe", "it is a pipe (FIFO), not a file", false},
      {"save.db leads to a device", "it leads to /dev/null, a device, not a file", false},
      {"file locked by another program", "locked", false},
      {"file read-only", "readonly", true},
  };
  const Records saved = {{"GameData", R"({"money":155.0})"}, {"Postman", R"({"position":0.5,"level":5})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) continue;  // Permissions do not stop root.
    fs::remove_all(_root);
    fs::create_directories(_root);
    _folder = _root / "save";
    std::function<void()> clear;
    sqlite3* other = nullptr;
    const std::string name = c.name;
    if (name == "folder blocked by a file") {
      WriteBytes(_root / "blocker", "a file where a folder should be");
      _folder = _root / "blocker" / "save";
      clear = [this] { fs::remove(_root / "blocker"); };
    } else if (name == "save.db is a folder") {
      fs::create_directories(File());
      clear = [this] { fs::remove(File()); };
    } else if (name == "save.db is a pipe") {
      fs::create_directories(_folder);
      ASSERT_EQ(mkfifo(File().c_str(), 0644), 0);
      clear = [this] { fs::remove(File()); };
    } else if (name == "save.db leads to a device") {
      fs::create_directories(_folder);
      fs::create_symlink("/dev/null", File());
      clear = [this] { fs::remove(File()); };
    } else {
      {
        SqliteStore store(_folder);
        Write(store, saved);
        ASSERT_TRUE(store.CommitPending());
      }
      if (name == "file locked by another program") {
        ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(other);
        clear = [&other] { sqlite3_close(std::exchange(other, nullptr)); };
      } else {
        fs::permissions(File(), fs::perms::owner_read);
        clear = [this] { fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write); };
      }
    }

    testing::internal::CaptureStderr();
    {
      SqliteStore store(_folder);
      EXPECT_EQ(store.Status().access, SqliteStore::Access::kUnavailable);
      EXPECT_NE(store.Status().detail.find(c.reason), std::string::npos) << store.Status().detail;
      EXPECT_FALSE(store.HasKey("Postman")) << "a store that failed to open reads nothing";
      Write(store, {{"GameData", R"({"money":0.0})"}});
      EXPECT_FALSE(store.CommitPending());
      clear();
      Write(store, {{"GameData", R"({"money":80.0})"}, {"Van", "b"}});
      for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(store.CommitPending());
      store.Sync();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the app tells the player, not the store";
    if (fs::is_regular_file(File())) {
      EXPECT_EQ(FileRecords(File()), saved) << "the save the game never read is untouched";
    } else {
      EXPECT_FALSE(fs::exists(File())) << "nothing was created";
    }
  }
}

// The folder stays owned for the store's life, although the background sync opens and closes
// the database files by path (which drops every POSIX lock this process holds on them).
TEST_F(SqliteStoreTest, OneOwnerPerFolderForTheStoresLife) {
  const Records saved = {{"GameData", "the real game"}, {"Lawnmower", R"({"position":0.5,"level":3})"}};
  // Tries to be a second owner and returns what went wrong as bits: 1 for a status other than in
  // use, 2 for a message without the folder, 4 for reading the owner's data, 8 for a commit that
  // went through. An exit code can carry this number, so the same check runs in a forked child
  // too.
  auto secondCopy = [this] {
    SqliteStore second(_folder);
    int result = second.Status().access == SqliteStore::Access::kInUse ? 0 : 1;
    if (second.Status().detail.find(_folder.string()) == std::string::npos) result |= 2;
    if (second.HasKey("GameData")) result |= 4;
    Write(second, {{"GameData", "a fresh game"}});
    if (second.CommitPending()) result |= 8;
    return result;
  };
  {
    // The one-millisecond interval makes the background sync run during the short sleep below, so
    // its opening and closing of the files happens before ownership is tested.
    SqliteStore first(_folder, SqliteStore::Options{std::chrono::milliseconds(1)});
    Write(first, saved);
    ASSERT_TRUE(first.CommitPending());
    first.Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the background sync ran too
    EXPECT_EQ(secondCopy(), 0) << "a second store in this process";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors, so the child's inherited copy of `first` is not torn down there and
    // cannot touch the parent's folder or file.
    if (child == 0) _exit(secondCopy());
    EXPECT_EQ(WaitForChild(child), 0) << "a second store in another process";
    // The owner must still be able to commit after both refused stores are gone, so their closing
    // may not release its hold.
    Write(first, {{"GameData", "the real game, later"}});
    EXPECT_TRUE(first.CommitPending());
  }
  EXPECT_EQ(FileRecords(File()), (Records{{"GameData", "the real game, later"}, {"Lawnmower", saved.at("Lawnmower")}}));
  SqliteStore after(_folder);
  EXPECT_EQ(after.Status().access, SqliteStore::Access::kReady) << "closing the store frees the folder";
  EXPECT_EQ(after.GetString("GameData"), "the real game, later");
}

// Another program replaces `save.lock` (so a second copy can take the new one) or `save.db` while
// the game runs, after the background sync has run. A second copy still cannot write: SQLite's own
// lock on the file holds, as no close of the store's dropped it. The first copy notices before its
// next commit, stops writing, says why, and keeps its town beside the other version.
TEST_F(SqliteStoreTest, AReplacedLockOrSaveFileStopsTheStoreAndKeepsBothVersions) {
  for (const char* replaced : {"save.lock", "save.db"}) {
    SCOPED_TRACE(replaced);
    fs::remove_all(_folder);
    testing::internal::CaptureStderr();
    // The second copy is another process, made before this one opens anything: a child forked
    // later would inherit SQLite's record of this process's locks.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char byte = 0;
      if (read(go[0], &byte, 1) != 1) _exit(2);
      SqliteStore second(_folder);
      Write(second, {{"GameData", "second"}});
      _exit(second.Status().access != SqliteStore::Access::kReady && !second.CommitPending() ? 0 : 1);
    }
    std::vector<fs::path> kept;
    {
    SqliteStore first(_folder, SqliteStore::Options{std::chrono::milliseconds(1)});
    Write(first, {{"GameData", "first"}, {"Van", "first's van"}});
    ASSERT_TRUE(first.CommitPending());
    first.Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the background sync ran too
    const fs::path path = _folder / replaced;
    const std::string other = std::string(replaced) == "save.db" ? ReadBytes(File()) : "";
    WriteBytes(_folder / "replacement", other);
    fs::rename(_folder / "replacement", path);

    ASSERT_EQ(write(go[1], "g", 1), 1);
    EXPECT_EQ(WaitForChild(child), 0) << "a second copy wrote the save";
    close(go[0]);
    close(go[1]);

    Write(first, {{"GameData", "first, later"}});
    EXPECT_FALSE(first.CommitPending());
    ASSERT_TRUE(first.CurrentTrouble());
    EXPECT_NE(first.CurrentTrouble()->reason.find("another program replaced " + std::string(replaced)),
              std::string::npos)
        << first.CurrentTrouble()->reason;
    Write(first, {{"Van", "first's van, later"}});
    EXPECT_FALSE(first.CommitPending()) << "it never writes again";
    for (const auto& entry : fs::directory_iterator(_folder)) {
      if (entry.path().filename().string().starts_with("save.db.kept-")) kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(first.CurrentTrouble()->reason.find(kept[0].string()), std::string::npos);
    EXPECT_EQ(FileRecords(kept[0]), (Records{{"GameData", "first, later"}, {"Van", "first's van"}}));
    }
    EXPECT_EQ(FileRecords(File()), (Records{{"GameData", "first"}, {"Van", "first's van"}}))
        << "the file in the folder is as the other program left it";
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("was replaced by another program"), std::string::npos) << lines[0];
  }
}

// A file that is damaged or not a save is kept aside as it was found, and the new file holds
// whatever of the town could be read in it or in the backup; the player is told through
// `OpenNotice` (the store itself prints nothing: the app does).
TEST_F(SqliteStoreTest, FileThatIsNotOursIsHealedAndKeptAsideNeverOverwritten) {
  auto storeSave = [](const fs::path& file, const Records& records) {
    SqliteStore store(file.parent_path());
    Write(store, records);
    EXPECT_TRUE(store.CommitPending());
  };
  auto sql = [](const fs::path& file, const char* statements) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* reason;
    Records found;
    const char* told;
  };
  const Records town = {{"GameData", R"({"money":155.0})"}, {"Postman", R"({"level":5})"}};
  const Case cases[] = {
      {"not a database", [](const fs::path& file) { WriteBytes(file, std::string(3000, '#') + "\nnot a save\n"); },
       "not a database", {}, "a new town starts"},
      {"damaged table page",
       [&](const fs::path& file) {
         storeSave(file, town);
         std::string bytes = ReadBytes(file);
         ASSERT_EQ(bytes.size(), 4096u);
         for (size_t i = 2048; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
         WriteBytes(file, bytes);
       },
       "damaged", town, "restored from the backup of"},
      // The file header stays valid, the schema page after it does not: SQLite reports the file
      // as corrupt at the first read instead of failing a check.
      {"damaged header page",
       [&](const fs::path& file) {
         storeSave(file, town);
         std::string bytes = ReadBytes(file);
         ASSERT_EQ(bytes.size(), 4096u);
         for (size_t i = 100; i < 2048; ++i) bytes[i] = static_cast<char>(0x5A ^ i);
         WriteBytes(file, bytes);
       },
       "malformed", town, "every record in it was recovered"},
      {"another program's database",
       [&](const fs::path& file) {
         sql(file, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1)");
       },
       "not a save database", {}, "a new town starts"},
      {"an extra index",
       [&](const fs::path& file) {
         storeSave(file, town);
         fs::remove(file.parent_path() / "save.backup");
         sql(file, "CREATE INDEX byValue ON kv(value)");
       },
       "it holds other tables", town, "every record that could be read in it was recovered"},
      {"kv made without WITHOUT ROWID",
       [&](const fs::path& file) {
         sql(file, "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                   "INSERT INTO kv VALUES('GameData', '{\"money\":155.0}'), ('Postman', '{\"level\":5}')");
       },
       "not a save database", town, "every record that could be read in it was recovered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(_folder);
    fs::create_directories(_folder);
    c.make(File());
    const std::string original = ReadBytes(File());

    testing::internal::CaptureStderr();
    std::string notice;
    {
      SqliteStore store(_folder);
      EXPECT_TRUE(store.IsOpen());
      notice = store.OpenNotice();
      Records read;
      for (const std::string& key : store.Keys()) read[key] = *store.GetString(key);
      EXPECT_EQ(read, c.found);
      Write(store, {{"GameData", "new"}});
      EXPECT_TRUE(store.CommitPending());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(notice.find(c.reason), std::string::npos) << notice;
    EXPECT_NE(notice.find(c.told), std::string::npos) << notice;

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(_folder)) {
      if (entry.path().filename().string().starts_with("save.db.corrupt-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(notice.find("The damaged files are kept as " + aside[0].string()), std::string::npos) << notice;
    EXPECT_EQ(ReadBytes(aside[0]), original);
    Records expected = c.found;
    expected["GameData"] = "new";
    EXPECT_EQ(FileRecords(File()), expected);
  }
}

// Two damaged saves set aside within one second keep both copies: the second takes the next free
// name instead of the first one's.
TEST_F(SqliteStoreTest, TwoDamagedSavesInOneSecondAreBothKept) {
  std::vector<fs::path> aside;
  for (int attempt = 0; attempt < 3; ++attempt) {
    fs::remove_all(_folder);
    fs::create_directories(_folder);
    for (const char* content : {"first damaged save", "second damaged save"}) {
      WriteBytes(File(), std::string(4096, '#') + content);
      SqliteStore store(_folder);
      EXPECT_TRUE(store.IsOpen());
    }
    aside.clear();
    for (const auto& entry : fs::directory_iterator(_folder)) {
      if (entry.path().filename().string().starts_with("save.db.corrupt-")) aside.push_back(entry.path());
    }
    std::sort(aside.begin(), aside.end());
    // Set aside on both sides of a second's turn: the names differ anyway, so try again.
    if (aside.size() == 2 && aside[1].string() == aside[0].string() + "-2") break;
  }
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_EQ(aside[1].string(), aside[0].string() + "-2");
  EXPECT_EQ(ReadBytes(aside[0]), std::string(4096, '#') + "first damaged save");
  EXPECT_EQ(ReadBytes(aside[1]), std::string(4096, '#') + "second damaged save");
}

// --- crash and durability ---------------------------------------------------------------------

/// The records of save number `n`, as the crash test's game writes them.
Records SavedState(int64_t n) {
  // Every record depends on `n`, so records from two different saves cannot pass as one. For n =
  // 12 the money is 12.5, the stars 5, the first segment levels 0 and 2, and Postman, unit 1, gets
  // position (84 + 1) % 100 / 100 = 0.85 and level 12.
  Records records;
  records["GameData"] = nlohmann::json{{"money", static_cast<double>(n) + 0.5},
                                       {"stars", n % 7},
                                       {"centralObjectLevel", 1},
                                       {"segmentsLevels", {n % 3, n % 5, 0, 0, 0}}}
                            .dump();
  for (int unit = 0; unit < 5; ++unit) {
    records[kUnitKeys[unit]] =
        nlohmann::json{{"position", static_cast<double>((n * 7 + unit) % 100) / 100.0}, {"level", n}}.dump();
  }
  return records;
}

/// Why `store` does not hold one whole save made by the crash test's game, the last one
/// committed (`committed`, -1 for none) or the one after it; empty when it does. Sets `found`.
std::string CheckSavedState(const SqliteStore& store, int64_t committed, int64_t& found) {
  std::optional<std::string> gameData = store.GetString("GameData");
  // No GameData is acceptable only if no unit record exists either and no commit was ever noted.
  // Unit records alone would be part of a save.
  if (!gameData) {
    found = -1;
    for (const char* key : kUnitKeys) {
      if (store.HasKey(key)) return std::string(key) + " without GameData";
    }
    return committed == -1 ? "" : "nothing in the file after save " + std::to_string(committed);
  }
  // With exceptions switched off, broken text comes back as a discarded value and can be reported
  // with its content.
  nlohmann::json game = nlohmann::json::parse(*gameData, nullptr, false);
  if (game.is_discarded() || !game.contains("money")) return "GameData does not parse: " + *gameData;
  // Cutting off the added half gives the save number back: 12.5 becomes 12.
  found = static_cast<int64_t>(game["money"].get<double>());
  // A kill can land after a commit reached the file but before its number was noted, so one save
  // more is allowed. With 7 noted, finding 7 or 8 is fine, while 6 is a lost save.
  if (found < committed || found > committed + 1) {
    return "save " + std::to_string(found) + " found after save " + std::to_string(committed) + " was committed";
  }
  for (const auto& [key, value] : SavedState(found)) {
    std::optional<std::string> stored = store.GetString(key);
    if (!stored) return key + " missing from save " + std::to_string(found);
    // Checked before the comparison so that a torn record is reported differently from an intact
    // one belonging to another save.
    if (nlohmann::json::parse(*stored, nullptr, false).is_discarded()) return key + " does not parse: " + *stored;
    if (*stored != value) return key + " is " + *stored + ", not " + value + " of save " + std::to_string(found);
  }
  return "";
}

int CrashRounds() {
  const char* rounds = std::getenv("TOWN_STORE_CRASH_ROUNDS");
  // Text that is not a number reads as 0 and is raised to 1, so the test runs at least one round.
  return rounds != nullptr ? std::max(1, std::atoi(rounds)) : 8;
}

// A game that saves in a tight loop is killed at random moments, again and again over the same
// save folder. Each restart checks what it finds before it plays on: the store opens, every
// record parses as written, and the six records are one save, the last whose commit returned or
// the one being written. Nothing is ever reported on standard error.
TEST_F(SqliteStoreTest, KillAtRandomMomentsLeavesTheLastSavedState) {
  // Lives in memory shared by the parent and its children, so the last committed number and the
  // failure text outlast a killed child.
  struct Shared {
    std::atomic<int64_t> lastCommitted{-1};
    char failure[512] = {};
  };
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  // Constructing the object in the mapping sets lastCommitted to -1. The mapping's own zero bytes
  // would claim that save 0 was committed.
  auto* shared = new (memory) Shared;

  testing::internal::CaptureStderr();
  // The fixed seed repeats the same delays from run to run, though where in a commit a kill lands
  // still depends on scheduling.
  std::mt19937 random(12345);
  const int rounds = CrashRounds();
  for (int round = 0; round < rounds; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops without end, so the kernel is asked to kill it should the test process die
      // first.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      SqliteStore store(_folder);
      int64_t found = -1;
      std::string failure = store.IsOpen() ? CheckSavedState(store, shared->lastCommitted.load(), found)
                                           : "the store did not open";
      if (!failure.empty()) {
        // The text is cut to fit the buffer and stays null-terminated. The parent prints it when
        // the child exits instead of being killed.
        std::snprintf(shared->failure, sizeof shared->failure, "%s", failure.c_str());
        _exit(3);
      }
      // The save found may be one newer than the number noted. If 7 was noted and 8 is in the
      // file, 8 becomes the new minimum and play goes on with 9.
      shared->lastCommitted.store(found);
      for (int64_t n = found + 1;; ++n) {
        Write(store, SavedState(n));
        // The number is noted after the commit returns. Noted earlier, a kill in between would
        // claim a save that the file does not hold.
        if (store.CommitPending()) shared->lastCommitted.store(n);
      }
    }
    // Waits 0 to 30 milliseconds, so short waits can also hit a child that is still starting or
    // opening the store.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    kill(child, SIGKILL);
    // -1 means the signal ended the child. A child that found a bad state has already left with
    // code 3, and that code remains even though the kill follows.
    ASSERT_EQ(WaitForChild(child), -1) << "round " << round << ": " << shared->failure;
  }
  {
    // Each round checks what the round before it left, so the last kill needs this extra check.
    SqliteStore store(_folder);
    ASSERT_TRUE(store.IsOpen());
    int64_t found = -1;
    EXPECT_EQ(CheckSavedState(store, shared->lastCommitted.load(), found), "");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  munmap(memory, sizeof(Shared));
}

/// Dirty pages of a file in the page cache, or -1 where the kernel cannot tell (no cachestat).
int64_t DirtyPages(const fs::path& path) {
  // Both structures follow the layout the kernel expects. A range with length 0 reaches from the
  // offset to the end of the file.
  struct Range {
    uint64_t offset;
    uint64_t length;
  } range{0, 0};
  struct Stat {
    uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
  } stat{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  constexpr long kCachestat = 451;
  long result = syscall(kCachestat, fd, &range, &stat, 0);
  ::close(fd);
  return result == 0 ? static_cast<int64_t>(stat.dirty) : -1;
}

bool OnPageCachedDisk(const fs::path& folder) {
  // tmpfs keeps files in memory with no device behind them, so waiting for their pages to be
  // written out would prove nothing. A failed query counts as no disk too.
  struct statfs info {};
  constexpr long kTmpfsMagic = 0x01021994;
  return statfs(folder.c_str(), &info) == 0 && info.f_type != kTmpfsMagic;
}

// A commit's dirty pages are written to the device by Sync() at once and, without it, by the
// background thread after the sync interval.
TEST_F(SqliteStoreTest, CommitsReachTheDeviceAtSyncAndInTheBackground) {
  struct Case {
    const char* name;
    std::chrono::milliseconds interval;
    bool callSync;
  };
  const Case cases[] = {
      {"Sync() at pause", std::chrono::hours(1), true},
      {"background thread", std::chrono::milliseconds(100), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(_folder);
    SqliteStore store(_folder, SqliteStore::Options{c.interval});
    // Asked after the store is constructed, because the folder has to exist before its file system
    // can be queried.
    if (!OnPageCachedDisk(_folder)) GTEST_SKIP() << "the save folder is not on a disk";
    Write(store, SavedState(1));
    ASSERT_TRUE(store.CommitPending());
    store.Sync();  // The file's creation is out of the way; what follows is one ordinary commit.
    Write(store, SavedState(2));
    ASSERT_TRUE(store.CommitPending());
    const fs::path wal = File().string() + "-wal";
    if (DirtyPages(File()) < 0) GTEST_SKIP() << "this kernel has no cachestat";

    if (c.callSync) {
      // Checked only in this case: the background thread of the other one may already have written
      // the pages by now.
      EXPECT_GT(DirtyPages(File()) + DirtyPages(wal), 0);
      store.Sync();
    } else {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Polls with a ten-second deadline, so a sync that does not happen fails the checks below
      // instead of hanging the test.
      while (DirtyPages(File()) + DirtyPages(wal) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    EXPECT_EQ(DirtyPages(File()), 0);
    // The log is checked along with the main file, since a commit may still sit in either of them.
    EXPECT_EQ(DirtyPages(wal), 0);
  }
}

}  // namespace

namespace {

TEST_F(SqliteStoreTest, RemovedKeysLeaveTheFileAtTheNextCommitAndStayGoneAfterReopen) {
  {
    SqliteStore store(_folder);
    Write(store, {{"GameData", "{}"}, {"Taxi", "t"}, {"Biker", "b"}});
    ASSERT_TRUE(store.CommitPending());
    store.Remove("Taxi");
    // Removing a key that does not exist must leave the other records and the following commit
    // unaffected.
    store.Remove("Missing");
    EXPECT_FALSE(store.HasKey("Taxi"));
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"Biker", "GameData"}));
    store.Save();
    ASSERT_TRUE(store.CommitPending());
    // Set and then removed before the save, so the removal must win. Biker is already in the file
    // from the first commit, which means its row has to be deleted and not merely left unwritten.
    store.SetString("Biker", "again");
    store.Remove("Biker");
    store.Save();
    ASSERT_TRUE(store.CommitPending());
  }
  SqliteStore reopened(_folder);
  EXPECT_EQ(reopened.Keys(), std::vector<std::string>{"GameData"});
}

}  // namespace

namespace {

// A link at save.db is followed: the file and its WAL live beside the real file, where the
// background sync reaches them, and the link stays a link.
TEST_F(SqliteStoreTest, ALinkAtTheSaveFileIsFollowedToTheRealFile) {
  const fs::path elsewhere = _root / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(_folder);
  fs::create_symlink(elsewhere / "town.db", File());
  {
    SqliteStore store(_folder);
    ASSERT_EQ(store.Status().access, SqliteStore::Access::kReady) << store.Status().detail;
    EXPECT_EQ(store.FilePath(), elsewhere / "town.db");
    Write(store, {{"GameData", "through the link"}});
    ASSERT_TRUE(store.CommitPending());
    EXPECT_TRUE(fs::exists(elsewhere / "town.db-wal"));
    EXPECT_FALSE(fs::exists(_folder / "save.db-wal"));
  }
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(FileRecords(elsewhere / "town.db"), (Records{{"GameData", "through the link"}}));
  SqliteStore again(_folder);
  EXPECT_EQ(again.GetString("GameData"), "through the link");
}

// The background thread syncs at most once per interval however often the game commits, and the
// last commit is synced as the store closes.
TEST_F(SqliteStoreTest, SyncsAtMostOncePerIntervalAndAtClose) {
  std::atomic<int> syncs{0};
  SqliteStore::Options options;
  options.afterSync = [&syncs] { ++syncs; };
  options.syncInterval = std::chrono::milliseconds(100);
  {
    SqliteStore store(_folder, options);
    const auto start = std::chrono::steady_clock::now();
    int commits = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
      Write(store, SavedState(commits));
      ASSERT_TRUE(store.CommitPending());
      ++commits;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int synced = syncs.load();
    EXPECT_GE(commits, 20);
    EXPECT_GE(synced, 1) << "the background thread syncs";
    EXPECT_LE(synced, 7) << commits << " commits in 0.5 s at one sync per 0.1 s at most";
  }

  options.syncInterval = std::chrono::hours(1);
  syncs = 0;
  {
    SqliteStore store(_folder, options);
    Write(store, SavedState(1000));
    ASSERT_TRUE(store.CommitPending());
    EXPECT_EQ(syncs.load(), 0);
  }
  EXPECT_EQ(syncs.load(), 1) << "the last commit is synced at close";
  if (OnPageCachedDisk(_folder) && DirtyPages(File()) >= 0) {
    EXPECT_EQ(DirtyPages(File()), 0);
  }
}

}  // namespace
