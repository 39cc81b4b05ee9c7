#include "game/core/SaveTransfer.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/SaveExchange.h"
#include "engine/store/MemoryStore.h"
#include "game/units/UnitController.h"
#include "TownFixture.h"

namespace {

using engine::MemoryStore;
using Records = MemoryStore::Records;

/// Hands codes over in memory: an import answers at once with `pasted`.
class FakeExchange final : public engine::SaveExchange {
 public:
  void OfferExport(const std::string& code) override { offered.push_back(code); }
  void RequestImport(std::function<void(const std::string&)> done) override {
    if (!cancel) done(pasted);
  }
  void RefuseImport(const std::string& message) override { refusals.push_back(message); }
  void RequestReload() override { ++reloads; }

  std::string pasted;
  bool cancel = false;
  std::vector<std::string> offered;
  std::vector<std::string> refusals;
  int reloads = 0;
};

const Records kPlayed = {
    {"GameData", R"({"money":1234.5,"stars":2,"centralObjectLevel":1,"segmentsLevels":[1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"},
    {"Lawnmower", R"({"position":0.25,"level":3})"},
    {"Preferences", R"({"sound":false})"},
    {"GameData.unreadable", "kept aside"},
};

TEST(SaveCode, RoundTripReplacesEveryRecordAndTheTownLoadsIt) {
  const MemoryStore played(kPlayed);
  const std::string code = game::EncodeSave(played);
  EXPECT_EQ(code.rfind("TINYTOWN1-", 0), 0u) << code;

  // The other device has a different game, with a taxi this one never bought.
  MemoryStore other(Records{{"GameData", R"({"money":5.0})"}, {"Lawnmower", R"({"position":0.5,"level":9})"},
                            {"Taxi", R"({"position":0.1,"level":2})"}});
  const std::string otherCode = game::EncodeSave(other);
  // Wrapped over lines as a mail would.
  std::string wrapped = code;
  wrapped.insert(20, "\n  ");
  const game::DecodedSave decoded = game::DecodeSave(" " + wrapped + "\n");
  ASSERT_TRUE(decoded.records) << decoded.error;
  game::ReplaceSave(other, *decoded.records);

  Records expected = kPlayed;
  expected.erase("GameData.unreadable");
  expected[std::string(game::kSaveBeforeImportKey)] = otherCode;
  EXPECT_EQ(other.Committed(), expected) << "committed at once, the taxi gone, the old save kept aside";

  // The aside save is itself a code that brings the other game back.
  const game::DecodedSave back = game::DecodeSave(otherCode);
  ASSERT_TRUE(back.records);
  EXPECT_EQ(back.records->count("Taxi"), 1u);

  testing_town::TownFixture town(other.Committed());
  town.Begin();
  EXPECT_EQ(town.Game().Money(), 1234.5);
  EXPECT_EQ(town.Game().Stars(), 2);
  ASSERT_NE(game::UnitController::Instance(town.scene)->ChainUnit(0), nullptr);
  EXPECT_EQ(game::UnitController::Instance(town.scene)->ChainUnit(0)->Level(), 3);
  EXPECT_FALSE(game::UnitController::Instance(town.scene)->ChainUnit(3)->Object().ActiveSelf());
}

TEST(SaveCode, DamagedOrForeignCodesAreRefusedWithAMessageAndChangeNothing) {
  const std::string good = game::EncodeSave(MemoryStore(kPlayed));
  const std::size_t sum = good.rfind('-');
  std::string flipped = good;
  flipped[15] = flipped[15] == 'A' ? 'B' : 'A';
  std::string badSum = good;
  badSum[sum + 1] = badSum[sum + 1] == '0' ? '1' : '0';
  // Bodies with a correct checksum that still are no game: made by stores holding them.
  const std::string noGame = game::EncodeSave(MemoryStore(Records{{"Lawnmower", R"({"level":1})"}}));
  const std::string badUnit = game::EncodeSave(MemoryStore(Records{{"GameData", "{}"}, {"Taxi", "not json"}}));
  const std::string badGame = game::EncodeSave(MemoryStore(Records{{"GameData", "[1,2"}}));
  std::string newer = good;
  newer.replace(0, 9, "TINYTOWN2");

  const std::string damaged = "This save code is damaged: part of it is missing or was changed. Copy the whole code again.";
  const std::string notGame = "This save code does not hold a readable game.";
  const struct {
    const char* name;
    std::string code;
    std::string message;
  } cases[] = {
      {"empty", "   \n", "The box is empty: paste a save code first."},
      {"some other text", "hello, this is my town", "This is not a Tiny Town save code."},
      {"a character changed", flipped, damaged},
      {"the checksum changed", badSum, damaged},
      {"cut short", good.substr(0, good.size() / 2), damaged},
      {"the end cut off", good.substr(0, sum), damaged},
      {"no version", "TINYTOWN-" + good.substr(10), damaged},
      {"a newer version", newer, "This save code comes from a newer version of Tiny Town and cannot be read here."},
      {"no game record", noGame, notGame},
      {"an unreadable unit record", badUnit, notGame},
      {"an unreadable game record", badGame, notGame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const game::DecodedSave decoded = game::DecodeSave(c.code);
    EXPECT_FALSE(decoded.records);
    EXPECT_EQ(decoded.error, c.message);

    // Through the panel's entry point: refused, nothing written, no reload.
    MemoryStore store(kPlayed);
    engine::Scene scene;
    scene.SetStore(&store);
    FakeExchange exchange;
    exchange.pasted = c.code;
    scene.SetSaveExchange(&exchange);
    game::ImportSave(scene);
    EXPECT_EQ(exchange.refusals, std::vector<std::string>{c.message});
    EXPECT_EQ(exchange.reloads, 0);
    EXPECT_TRUE(store.CommitPending());
    EXPECT_EQ(store.Committed(), kPlayed);
    EXPECT_EQ(store.CommitCount(), 0);
  }
}

TEST(SaveCode, PanelEntryPointsHandTheCodeOverAndReloadAfterAGoodImport) {
  MemoryStore store(kPlayed);
  engine::Scene scene;
  game::ExportSave(scene);  // no exchange, no store: nothing happens
  scene.SetStore(&store);
  FakeExchange exchange;
  scene.SetSaveExchange(&exchange);

  game::ExportSave(scene);
  ASSERT_EQ(exchange.offered.size(), 1u);
  EXPECT_EQ(exchange.offered[0], game::EncodeSave(store));

  exchange.cancel = true;
  game::ImportSave(scene);
  EXPECT_EQ(exchange.reloads, 0) << "a cancelled import changes nothing";

  exchange.cancel = false;
  exchange.pasted = game::EncodeSave(MemoryStore(Records{{"GameData", R"({"money":7.0})"}}));
  game::ImportSave(scene);
  EXPECT_TRUE(exchange.refusals.empty());
  EXPECT_EQ(exchange.reloads, 1);
  EXPECT_EQ(store.Committed().at("GameData"), R"({"money":7.0})");
  EXPECT_FALSE(store.HasKey("Lawnmower"));
  EXPECT_EQ(store.Committed().count("GameData.unreadable"), 1u) << "records kept aside stay";
}

// A code made by an earlier build (its checksum the standard CRC-32 of the base64 text, worked
// out apart from the game) is read by this one, and this one makes the same code of the same
// records: players' saved codes stay good from one version to the next.
TEST(SaveCode, ACodeFromAnEarlierBuildStillReadsAndIsMadeTheSame) {
  const std::string pinned =
      "TINYTOWN1-eyJHYW1lRGF0YSI6IntcIm1vbmV5XCI6MTIzNC41LFwic3RhcnNcIjoyfSIsIkxhd25tb3dlciI6IntcInBvc2l0aW9uXCI6MC4y"
      "NSxcImxldmVsXCI6M30ifQ-c1452bec";
  const Records records = {{"GameData", R"({"money":1234.5,"stars":2})"},
                           {"Lawnmower", R"({"position":0.25,"level":3})"}};
  const game::DecodedSave decoded = game::DecodeSave(pinned);
  ASSERT_TRUE(decoded.records) << decoded.error;
  EXPECT_EQ(*decoded.records, records);
  EXPECT_EQ(game::EncodeSave(MemoryStore(records)), pinned);
}

// Whatever an import keeps of the save it replaced, it never travels in a code: an export after
// an import is the size of the one before, however often the player goes round.
TEST(SaveCode, AnExportAfterAnImportOfItIsNoLarger) {
  MemoryStore store(kPlayed);
  engine::Scene scene;
  scene.SetStore(&store);
  FakeExchange exchange;
  scene.SetSaveExchange(&exchange);
  game::ExportSave(scene);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    exchange.pasted = exchange.offered.back();
    game::ImportSave(scene);
    ASSERT_TRUE(exchange.refusals.empty());
    game::ExportSave(scene);
    EXPECT_EQ(exchange.offered.back().size(), exchange.offered.front().size());
  }
}

}  // namespace
