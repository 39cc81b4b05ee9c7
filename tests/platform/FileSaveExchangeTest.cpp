/*
 * Runs FileSaveExchange against a real file system: exports to several kinds of target, an export
 * cut short by a size limit, and imports that cannot be read. Each test builds an exchange from an
 * export path and an import path, leaves the unused one empty, makes one request and then reads
 * the outcome from Error(). The fixture gives each test its own temporary folder and removes it
 * afterwards. The export tests also check the bytes on disk and that no temporary file stays
 * beside the target.
 */
#include "platform/headless/FileSaveExchange.h"
#include "tests/platform/FileBytes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::FileSaveExchange;

using testing_files::ReadBytes;
using testing_files::WriteBytes;

class FileSaveExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "town-exchange-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in this buffer, so the string must be mutable
    // and _root can only be taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _root = pattern;
  }
  void TearDown() override { fs::remove_all(_root); }

  /// Files of the folder whose names hold `part` (the export's temporary files).
  int Leftovers(const std::string& part) const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(_root)) {
      if (entry.path().filename().string().find(part) != std::string::npos) ++count;
    }
    return count;
  }

  fs::path _root;
};

// An export lands whole or not at all, and says why when it does not.
TEST_F(FileSaveExchangeTest, AnExportIsWrittenWholeOrSaysWhyNot) {
  const std::string code(64 * 1024, 'c');  // far past one write's worth
  struct Case {
    const char* name;
    // Run only after the loop has emptied the folder, so each case builds its own starting state.
    std::function<fs::path()> make;  // gives the export path
    const char* error;               // empty when the export must succeed
    // Differs from the export path only for the link, where the code must land in the file it
    // points to.
    fs::path written;                // where the code must land
  };
  const Case cases[] = {
      {"a new file", [this] { return _root / "code.txt"; }, "", _root / "code.txt"},
      {"an old code replaced",
       [this] {
         WriteBytes(_root / "code.txt", "old code\n");
         return _root / "code.txt";
       },
       "", _root / "code.txt"},
      {"through a link",
       [this] {
         fs::create_directories(_root / "real");
         fs::create_symlink(_root / "real" / "code.txt", _root / "link.txt");
         return _root / "link.txt";
       },
       "", _root / "real" / "code.txt"},
      {"a folder",
       [this] {
         fs::create_directories(_root / "code.txt");
         return _root / "code.txt";
       },
       "cannot write the save code: it is a folder, not a file", {}},
      {"a pipe",
       [this] {
         // Nothing reads this pipe, so a plain blocking open for writing would hang the test
         // instead of failing.
         mkfifo((_root / "code.txt").c_str(), 0644);
         return _root / "code.txt";
       },
       "cannot write the save code: it is a pipe (FIFO), not a file", {}},
      {"a device", [] { return fs::path("/dev/null"); }, "cannot write the save code: it is a device, not a file", {}},
      {"a missing folder", [this] { return _root / "missing" / "code.txt"; },
       "cannot write the save code: No such file or directory", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse the name code.txt as a file, a folder and a pipe, so nothing may carry over.
    fs::remove_all(_root);
    fs::create_directories(_root);
    const fs::path target = c.make();
    FileSaveExchange exchange(target, {});
    exchange.OfferExport(code);
    if (*c.error == '\0') {
      EXPECT_EQ(exchange.Error(), "");
      // The export ends the code with a newline: 65536 characters give a file of 65537 bytes.
      EXPECT_EQ(ReadBytes(c.written), code + "\n");
    } else {
      EXPECT_EQ(exchange.Error(), target.string() + ": " + c.error);
    }
    EXPECT_EQ(Leftovers(".tmp-"), 0);
  }
  EXPECT_TRUE(fs::is_symlink(_root / "link.txt") || !fs::exists(_root / "link.txt"));
}

// A disk that fills up part-way (here the file size limit, which fails a write the same way):
// the old code stays as it was, and the export says why.
TEST_F(FileSaveExchangeTest, AnExportThatRunsOutOfRoomLeavesTheOldCode) {
  const fs::path target = _root / "code.txt";
  WriteBytes(target, "old code\n");
  // The size limit and the ignored signal stay in the child, so the parent can go on writing files
  // normally.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process; once ignored, the write past 4096 bytes fails with
    // EFBIG, "File too large".
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    FileSaveExchange exchange(target, {});
    exchange.OfferExport(std::string(64 * 1024, 'c'));
    std::printf("%s\n", exchange.Error().c_str());
    std::fflush(stdout);
    // _exit skips the fixture's TearDown, which would delete the folder the parent still inspects,
    // and stdio flushing, hence the fflush before it.
    _exit(exchange.Error() == target.string() + ": cannot write the save code: File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadBytes(target), "old code\n");
  EXPECT_EQ(Leftovers(".tmp-"), 0);
}

TEST_F(FileSaveExchangeTest, AnImportThatCannotBeReadSaysWhy) {
  fs::create_directories(_root / "folder");
  for (const auto& [file, error] :
       {std::pair{_root / "missing.txt", "cannot read the save code: No such file or directory"},
        std::pair{_root / "folder", "cannot read the save code: it is a folder, not a file"}}) {
    SCOPED_TRACE(file.string());
    FileSaveExchange exchange({}, file);
    bool called = false;
    // A failed import must not call back at all, not even with an empty code.
    exchange.RequestImport([&called](const std::string&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(exchange.Error(), file.string() + ": " + error);
  }
}

}  // namespace
