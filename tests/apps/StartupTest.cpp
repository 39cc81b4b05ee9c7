/*
 * Checks that a running town can be thrown away and loaded again after its save records were
 * replaced from outside. One MemoryStore plays the disk, and each session gets its own Device that
 * forwards to it, so records survive the session that wrote them. The reload takes the session
 * pointer by reference and a factory for the reopened store, and returns a problem text or
 * nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/common/Session.h"
#include "apps/common/Startup.h"
#include "engine/store/MemoryStore.h"
#include "platform/headless/FrameDriver.h"

namespace {

/// The save folder: a store that outlives each copy of the game opened on it.
class Device final : public engine::KeyValueStore {
 public:
  Device(engine::MemoryStore& disk, OpenStatus status = {}) : _disk(disk), _status(std::move(status)) {}
  OpenStatus Status() const override { return _status; }
  bool HasKey(std::string_view key) const override { return _disk.HasKey(key); }
  std::optional<std::string> GetString(std::string_view key) const override { return _disk.GetString(key); }
  void SetString(std::string_view key, std::string_view value) override { _disk.SetString(key, value); }
  void Remove(std::string_view key) override { _disk.Remove(key); }
  std::vector<std::string> Keys() const override { return _disk.Keys(); }
  void Save() override { _disk.Save(); }
  bool CommitPending() override { return _disk.CommitPending(); }

 private:
  // Held by reference and not owned: the disk must outlive every Device, so the tests declare it
  // before the session.
  engine::MemoryStore& _disk;
  OpenStatus _status;
};

app::SessionOptions TownOptions() {
  app::StartOptions start;
  start.assets = TOWN_ASSET_DIR;
  return app::PrepareStart(start).session;
}

// The amount is compared as JSON text, so "420.0" must match with its decimal part.
std::string Money(app::Session& session) { return session.DumpState()["summary"]["money"].dump(); }

// An import replaces the records under a running town, whose own last save (its destroy hooks)
// must not reach them; the town then loads again from the reopened store.
TEST(ReloadAfterImport, TheOldTownLeavesWithoutSavingAndTheNewOneLoadsTheImport) {
  engine::MemoryStore disk;
  const app::SessionOptions options = TownOptions();
  auto session = std::make_unique<app::Session>(options, std::make_unique<Device>(disk));
  // The drivers' sound and haptics outlive the towns they drive.
  platform::FrameDriver old(session->GetScene(), 0.02f);
  old.RunFor(1.0);
  ASSERT_EQ(Money(*session), "420.0");
  std::string record = *disk.GetString("GameData");
  // Five is the length of "420.0". If the record did not hold that text, replace would throw on
  // the npos position.
  record.replace(record.find("420.0"), 5, "1234.0");
  disk.SetString("GameData", record);
  disk.Save();
  ASSERT_TRUE(disk.CommitPending());

  const std::optional<std::string> problem =
      app::ReloadAfterImport(session, options, [&] { return std::make_unique<Device>(disk); });
  ASSERT_EQ(problem, std::nullopt);
  // Looks at the committed records, so a late save by the old town would show even if the new town
  // had already read its money.
  EXPECT_EQ(disk.Committed().at("GameData"), record) << "the old town saved over the import";
  ASSERT_NE(session, nullptr);
  platform::FrameDriver reloaded(session->GetScene(), 0.02f);
  reloaded.Step();
  EXPECT_EQ(Money(*session), "1234.0");
  // Locals are destroyed in reverse order, so without this the session, declared first, would
  // outlive both drivers.
  session.reset();
}

TEST(ReloadAfterImport, AStoreThatCannotBeReopenedSaysWhyAndLeavesNoTown) {
  engine::MemoryStore disk;
  const app::SessionOptions options = TownOptions();
  auto session = std::make_unique<app::Session>(options, std::make_unique<Device>(disk));
  const std::optional<std::string> problem = app::ReloadAfterImport(session, options, [&] {
    // The factory still returns a store, but one whose status says it is in use. The reload must
    // read that status and pass the folder's name on in its text.
    return std::make_unique<Device>(disk, engine::KeyValueStore::OpenStatus{engine::KeyValueStore::Access::kInUse,
                                                                            "the save folder /x"});
  });
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("/x"), std::string::npos) << *problem;
  EXPECT_EQ(session, nullptr);
}

}  // namespace
