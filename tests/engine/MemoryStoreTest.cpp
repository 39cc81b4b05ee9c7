/*
 * Pins down the three stages a record passes through in the in-memory store: a write is seen by
 * reads at once, Save marks what has been written so far for the next commit, and CommitPending
 * moves that into the committed records. Most tests build a list of steps and run it with Play,
 * then compare the committed records and the commit count. Others cover failing commits, a restart
 * from committed records, and syncing.
 */
#include "engine/store/MemoryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::MemoryStore;
using Records = MemoryStore::Records;

// One operation on the store, kept as data so that a table row can spell out a whole sequence. Key
// and value stay empty where the kind does not use them.
struct Step {
  enum Kind { kSet, kRemove, kSave, kCommit } kind;
  std::string key;
  std::string value;
};

Step Set(std::string key, std::string value) { return {Step::kSet, std::move(key), std::move(value)}; }
Step Remove(std::string key) { return {Step::kRemove, std::move(key), {}}; }
const Step kSave{Step::kSave, {}, {}};
const Step kCommit{Step::kCommit, {}, {}};

void Play(MemoryStore& store, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kSet: store.SetString(step.key, step.value); break;
      case Step::kRemove: store.Remove(step.key); break;
      case Step::kSave: store.Save(); break;
      // Play expects each commit to succeed, including one with nothing pending. Tests of failing
      // commits therefore call CommitPending themselves.
      case Step::kCommit: EXPECT_TRUE(store.CommitPending()); break;
    }
  }
}

TEST(MemoryStore, ReadsSeeWritesBeforeAnySave) {
  MemoryStore store;
  EXPECT_FALSE(store.HasKey("GameData"));
  EXPECT_EQ(store.GetString("GameData"), std::nullopt);

  store.SetString("GameData", R"({"money":12.5})");
  EXPECT_TRUE(store.HasKey("GameData"));
  EXPECT_EQ(store.GetString("GameData"), R"({"money":12.5})");
  store.SetString("GameData", "");
  // An empty string is a stored value and must not read back as a missing key, which gives
  // nullopt.
  EXPECT_EQ(store.GetString("GameData"), "");
  EXPECT_TRUE(store.Committed().empty());
}

TEST(MemoryStore, CommitsWhatWasSavedAsItWasSaved) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Records committed;
    // Counts only commits that wrote something: set, save, commit, commit gives 1, though the
    // second commit also returns true.
    int64_t commits;
  };
  // Save takes the values as they are at that moment. In "set after save waits for the next save",
  // Taxi is 1 at the save and 2 at the commit, and 1 is what gets committed. The removal rows
  // check that a key's last saved change wins, whether it is a set or a removal.
  const Case cases[] = {
      {"saved and committed", {Set("Taxi", "1"), kSave, kCommit}, {{"Taxi", "1"}}, 1},
      {"set without save stays out", {Set("Taxi", "1"), kCommit}, {}, 0},
      {"save without commit stays out", {Set("Taxi", "1"), kSave}, {}, 0},
      {"set after save waits for the next save", {Set("Taxi", "1"), kSave, Set("Taxi", "2"), kCommit}, {{"Taxi", "1"}}, 1},
      {"saves of one frame make one commit",
       {Set("Taxi", "1"), kSave, Set("Van", "2"), kSave, kCommit},
       {{"Taxi", "1"}, {"Van", "2"}},
       1},
      {"a commit with nothing pending writes nothing", {Set("Taxi", "1"), kSave, kCommit, kCommit}, {{"Taxi", "1"}}, 1},
      {"later commits overwrite",
       {Set("Taxi", "1"), Set("Van", "1"), kSave, kCommit, Set("Taxi", "2"), kSave, kCommit},
       {{"Taxi", "2"}, {"Van", "1"}},
       2},
      {"a saved removal leaves the committed records",
       {Set("Taxi", "1"), Set("Van", "1"), kSave, kCommit, Remove("Taxi"), kSave, kCommit},
       {{"Van", "1"}},
       2},
      {"a removal without save stays out", {Set("Taxi", "1"), kSave, kCommit, Remove("Taxi"), kCommit}, {{"Taxi", "1"}}, 1},
      {"set again after a removal wins", {Set("Taxi", "1"), kSave, kCommit, Remove("Taxi"), Set("Taxi", "3"), kSave, kCommit},
       {{"Taxi", "3"}}, 2},
      {"set again after a committed removal",
       {Set("Taxi", "1"), kSave, kCommit, Remove("Taxi"), kSave, kCommit, Set("Taxi", "4"), kSave, kCommit},
       {{"Taxi", "4"}}, 3},
      {"removed again after a commit of the key",
       {Set("Taxi", "1"), kSave, kCommit, Remove("Taxi"), kSave, kCommit, Set("Taxi", "4"), kSave, kCommit,
        Remove("Taxi"), kSave, kCommit},
       {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStore store;
    Play(store, c.steps);
    EXPECT_EQ(store.Committed(), c.committed);
    EXPECT_EQ(store.CommitCount(), c.commits);

  }
}

TEST(MemoryStore, ReadsAndKeysSeeARemovalAtOnce) {
  MemoryStore store(Records{{"GameData", "g"}, {"Taxi", "t"}});
  store.SetString("Van", "v");
  store.Remove("Taxi");
  // Removing a key that was never there must do nothing, not fail.
  store.Remove("Missing");
  EXPECT_FALSE(store.HasKey("Taxi"));
  EXPECT_EQ(store.GetString("Taxi"), std::nullopt);
  // Compared as a vector, so the order of the keys counts too.
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"GameData", "Van"}));
}

TEST(MemoryStore, FailedCommitChangesNothingAndKeepsAllPending) {
  MemoryStore store;
  Play(store, {Set("GameData", "a"), Set("Taxi", "a"), kSave, kCommit});

  store.SetFailCommits(true);
  Play(store, {Set("GameData", "b"), Set("Taxi", "b"), kSave});
  // Tried twice, because the first failure must not use up the pending records.
  EXPECT_FALSE(store.CommitPending());
  EXPECT_FALSE(store.CommitPending());
  EXPECT_EQ(store.Committed(), (Records{{"GameData", "a"}, {"Taxi", "a"}}));
  EXPECT_EQ(store.CommitCount(), 1);
  EXPECT_EQ(store.GetString("Taxi"), "b");

  store.SetFailCommits(false);
  EXPECT_TRUE(store.CommitPending());
  EXPECT_EQ(store.Committed(), (Records{{"GameData", "b"}, {"Taxi", "b"}}));
  // The failed tries are not counted: one commit before them and one after make 2.
  EXPECT_EQ(store.CommitCount(), 2);
}

TEST(MemoryStore, RestartFromCommittedRecords) {
  MemoryStore first;
  // The last write is never saved, so it must be gone after the restart.
  Play(first, {Set("GameData", R"({"money":3})"), Set("Van", R"({"position":0.5,"level":2})"), kSave, kCommit,
              Set("GameData", "unsaved")});

  MemoryStore second(first.Committed());
  EXPECT_EQ(second.GetString("GameData"), R"({"money":3})");
  EXPECT_EQ(second.GetString("Van"), R"({"position":0.5,"level":2})");
  EXPECT_EQ(second.Committed(), first.Committed());
  EXPECT_TRUE(second.CommitPending());
  // Records given to the constructor count as committed already, so nothing is pending and the
  // count starts at 0.
  EXPECT_EQ(second.CommitCount(), 0);
}

TEST(MemoryStore, CountsSyncs) {
  MemoryStore store;
  store.Sync();
  store.Sync();
  EXPECT_EQ(store.SyncCount(), 2);
}

// The pause's and the quit's commit: what was saved is written, then synced, and a failed write
// says so and stays pending for the next try.
TEST(MemoryStore, CommitAndSyncWritesWhatWasSavedThenSyncs) {
  MemoryStore store;
  // Taxi is set after the save, so this commit must leave it out. It stays in the store until a
  // later Save picks it up.
  Play(store, {Set("GameData", "a"), kSave, Set("Taxi", "unsaved")});
  EXPECT_TRUE(store.CommitAndSync());
  EXPECT_EQ(store.Committed(), (Records{{"GameData", "a"}}));
  EXPECT_EQ(store.SyncCount(), 1);

  store.SetFailCommits(true);
  Play(store, {Set("GameData", "b"), kSave});
  EXPECT_FALSE(store.CommitAndSync());
  EXPECT_EQ(store.SyncCount(), 2) << "what was committed before is still synced";
  store.SetFailCommits(false);
  EXPECT_TRUE(store.CommitPending());
  EXPECT_EQ(store.Committed(), (Records{{"GameData", "b"}, {"Taxi", "unsaved"}})) << "saved with the second Save";
}

}  // namespace
