#include "game/core/SaveTransfer.h"

#include <cstdint>
#include <cstdio>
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
    // A cancel is a `done` that is not called. Otherwise it runs before RequestImport returns, so
    // a test can check the store right after ImportSave.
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

// The last record is one set aside as unreadable. It does not travel with a code, yet an import
// into a store that already holds one leaves it there.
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
  // Position 15 lies past the ten-character prefix. An 'A' becomes 'B' and anything else becomes
  // 'A', so the character is sure to differ.
  flipped[15] = flipped[15] == 'A' ? 'B' : 'A';
  std::string badSum = good;
  badSum[sum + 1] = badSum[sum + 1] == '0' ? '1' : '0';
  // Bodies with a correct checksum that still are no game: made by stores holding them.
  const std::string noGame = game::EncodeSave(MemoryStore(Records{{"Lawnmower", R"({"level":1})"}}));
  const std::string badUnit = game::EncodeSave(MemoryStore(Records{{"GameData", "{}"}, {"Taxi", "not json"}}));
  const std::string badGame = game::EncodeSave(MemoryStore(Records{{"GameData", "[1,2"}}));
  std::string newer = good;
  // Nine characters replace nine, so only the version digit changes; the dash and all that follows
  // stay as they were.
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
    // Flushes whatever an import may have left pending, so that a write not yet committed would
    // show up in the two checks below.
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
  // This code holds nothing but GameData, so the lawnmower of the receiving store has to go:
  // keeping it would mix two games.
  exchange.pasted = game::EncodeSave(MemoryStore(Records{{"GameData", R"({"money":7.0})"}}));
  game::ImportSave(scene);
  EXPECT_TRUE(exchange.refusals.empty());
  EXPECT_EQ(exchange.reloads, 1);
  EXPECT_EQ(store.Committed().at("GameData"), R"({"money":7.0})");
  EXPECT_FALSE(store.HasKey("Lawnmower"));
  EXPECT_EQ(store.Committed().count("GameData.unreadable"), 1u) << "records kept aside stay";
}

/// The records a player plays with, without those kept aside.
Records Live(const MemoryStore& store) {
  Records live;
  for (const auto& [key, value] : store.Committed()) {
    if (!game::IsKeptAside(key)) live[key] = value;
  }
  return live;
}

std::string GameWithMoney(double money) { return R"({"money":)" + std::to_string(money) + "}"; }

// Import A, play, import B, undo, undo: the town before B (as played), then the one before A.
// Each undo goes through the panel's entry point and reloads like an import; a fourth import
// drops the oldest kept save.
TEST(UndoImport, EachUndoPutsBackTheTownBeforeOneImportNewestFirst) {
  MemoryStore store(kPlayed);
  engine::Scene scene;
  scene.SetStore(&store);
  FakeExchange exchange;
  scene.SetSaveExchange(&exchange);
  auto import = [&](const Records& records) {
    scene.SetStore(&store);  // as the reload after the last one would
    exchange.pasted = game::EncodeSave(MemoryStore(records));
    game::ImportSave(scene);
    ASSERT_TRUE(exchange.refusals.empty()) << exchange.refusals.front();
  };
  const Records original = Live(store);
  const Records a = {{"GameData", GameWithMoney(10.0)}, {"Lawnmower", R"({"position":0.1,"level":2})"}};
  const Records b = {{"GameData", GameWithMoney(20.0)}, {"Lawnmower", R"({"position":0.5,"level":9})"}};

  import(a);
  EXPECT_EQ(game::KeptImports(store), 1);
  store.SetString("GameData", GameWithMoney(15.0));  // played for a while after the first import
  store.Save();
  ASSERT_TRUE(store.CommitPending());
  Records aPlayed = a;
  aPlayed["GameData"] = GameWithMoney(15.0);
  import(b);
  EXPECT_EQ(game::KeptImports(store), 2);
  EXPECT_EQ(Live(store), b);
  EXPECT_EQ(exchange.reloads, 2);

  scene.SetStore(&store);
  game::UndoImport(scene);
  EXPECT_EQ(exchange.reloads, 3) << "the town reloads as after an import";
  EXPECT_EQ(Live(store), aPlayed) << "the town before B, as it was played";
  EXPECT_EQ(game::KeptImports(store), 1);
  {
    testing_town::TownFixture town(store.Committed());
    town.Begin();
    EXPECT_EQ(town.Game().Money(), 15.0);
    ASSERT_NE(game::UnitController::Instance(town.scene)->ChainUnit(0), nullptr);
    EXPECT_EQ(game::UnitController::Instance(town.scene)->ChainUnit(0)->Level(), 2) << "A's lawnmower, not B's";
  }
  scene.SetStore(&store);
  game::UndoImport(scene);
  EXPECT_EQ(Live(store), original) << "then the original town";
  EXPECT_EQ(game::KeptImports(store), 0);
  EXPECT_EQ(store.Committed().at("GameData.unreadable"), "kept aside") << "undos leave unreadable copies alone";
  EXPECT_TRUE(exchange.refusals.empty());

  // Four imports keep the three newest towns before them.
  for (double money : {1.0, 2.0, 3.0, 4.0}) import({{"GameData", GameWithMoney(money)}});
  EXPECT_EQ(game::KeptImports(store), game::kKeptImports);
  for (double money : {3.0, 2.0, 1.0}) {
    EXPECT_EQ(game::UndoImport(store), "");
    EXPECT_EQ(store.Committed().at("GameData"), GameWithMoney(money));
  }
  EXPECT_NE(game::UndoImport(store), "") << "the original fell out of the three kept";
  EXPECT_EQ(store.Committed().at("GameData"), GameWithMoney(1.0));
}

// A fresh store has nothing to undo; the refusal says so and changes nothing. A store that was
// empty before an import (the headless import before the first frame) comes back empty.
TEST(UndoImport, NothingToUndoIsRefusedAndAnEmptySaveComesBackEmpty) {
  MemoryStore store(kPlayed);
  engine::Scene scene;
  scene.SetStore(&store);
  FakeExchange exchange;
  scene.SetSaveExchange(&exchange);
  game::UndoImport(scene);
  EXPECT_EQ(exchange.refusals, std::vector<std::string>{"There is no import to undo: no save from before an import is kept."});
  EXPECT_EQ(exchange.reloads, 0);
  EXPECT_EQ(store.Committed(), kPlayed);
  EXPECT_EQ(store.CommitCount(), 0);

  MemoryStore empty;
  game::ReplaceSave(empty, *game::DecodeSave(game::EncodeSave(MemoryStore(kPlayed))).records);
  EXPECT_EQ(game::UndoImport(empty), "");
  EXPECT_TRUE(empty.Committed().empty());
}

// A code carries the town, not its history: exports after imports are no longer than before.
// (Were the kept saves exported, each code would hold the one before it.)
TEST(UndoImport, CodesNeverCarryTheKeptSaves) {
  MemoryStore store(kPlayed);
  const std::string first = game::EncodeSave(store);
  for (int i = 0; i < game::kKeptImports + 1; ++i) {
    game::ReplaceSave(store, *game::DecodeSave(game::EncodeSave(store)).records);
    ASSERT_GT(game::KeptImports(store), 0);
    const std::string again = game::EncodeSave(store);
    EXPECT_EQ(again.size(), first.size()) << "after import " << i + 1;
    EXPECT_EQ(again, first);
  }
}

/// A code as an older build wrote it: `json` as the records, base64url, CRC-32.
std::string OldCode(const std::string& json) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string body;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : json) {
    bits = bits << 8 | c;
    for (count += 8; count >= 6; count -= 6) body.push_back(alphabet[(bits >> (count - 6)) & 63u]);
  }
  if (count > 0) body.push_back(alphabet[(bits << (6 - count)) & 63u]);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : body) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  char sum[9];
  std::snprintf(sum, sizeof sum, "%08x", crc ^ 0xFFFFFFFFu);
  return "TINYTOWN1-" + body + "-" + sum;
}

// Every numbered unreadable copy stays through imports, is never exported, and one an older
// build wrote into a code does not land over this store's own.
TEST(UndoImport, UnreadableCopiesSurviveImportsAndNeverTravel) {
  Records played = kPlayed;
  played["GameData.unreadable.2"] = "second copy";
  played["Lawnmower.unreadable"] = "unit copy";
  played["Lawnmower.unreadable.3"] = "third unit copy";
  const Records copies = {{"GameData.unreadable", "kept aside"},
                          {"GameData.unreadable.2", "second copy"},
                          {"Lawnmower.unreadable", "unit copy"},
                          {"Lawnmower.unreadable.3", "third unit copy"}};
  MemoryStore store(played);
  EXPECT_EQ(game::EncodeSave(store), game::EncodeSave(MemoryStore(kPlayed))) << "no copy is exported";

  const std::string old = OldCode(R"({"GameData":"{\"money\":3.0}","GameData.unreadable.2":"from the other device"})");
  const game::DecodedSave decoded = game::DecodeSave(old);
  ASSERT_TRUE(decoded.records) << decoded.error;
  EXPECT_EQ(*decoded.records, (game::SaveRecords{{"GameData", R"({"money":3.0})"}})) << "the copy in the code is dropped";
  game::ReplaceSave(store, *decoded.records);
  game::ReplaceSave(store, *game::DecodeSave(game::EncodeSave(MemoryStore(kPlayed))).records);
  for (const auto& [key, value] : copies) EXPECT_EQ(store.Committed().at(key), value) << key;
  EXPECT_EQ(game::UndoImport(store), "");
  EXPECT_EQ(store.Committed().at("GameData"), R"({"money":3.0})");
  for (const auto& [key, value] : copies) EXPECT_EQ(store.Committed().at(key), value) << key << " after the undo";
}

TEST(UndoImport, KeptAsideKeysTable) {
  const struct {
    const char* key;
    bool keptAside;
  } cases[] = {
      {"SaveBeforeImport", true},      {"SaveBeforeImport.2", true}, {"SaveBeforeImport.12", true},
      {"GameData.unreadable", true},   {"GameData.unreadable.2", true}, {"Taxi.unreadable.10", true},
      {"GameData", false},             {"Preferences", false},       {"SaveBeforeImport.", false},
      {"SaveBeforeImportX", false},    {"GameData.unreadable.", false}, {"GameData.unreadable.2x", false},
      {".unreadable", false},          {"GameData.unreadablex", false},
  };
  for (const auto& c : cases) EXPECT_EQ(game::IsKeptAside(c.key), c.keptAside) << c.key;
}

// The town that was running goes on until the platform reloads it (the rest of the frame of
// the tap at least, with its payouts and their saves): nothing it saves may land over the
// records put in its place, neither after an import nor after its undo.
TEST(UndoImport, TheTownStillRunningUntilTheReloadSavesNothingOverTheNewRecords) {
  const Records imported = {{"GameData", GameWithMoney(7.0)}};
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "undo" : "import");
    Records saved = kPlayed;
    if (undo) {
      MemoryStore before(kPlayed);
      game::ReplaceSave(before, {{"GameData", GameWithMoney(1.0)}});
      saved = before.Committed();
      saved["SaveBeforeImport"] = game::EncodeSave(MemoryStore(imported));
    }
    testing_town::TownFixture town(saved);
    FakeExchange exchange;
    town.scene.SetSaveExchange(&exchange);
    town.Begin();
    town.driver.RunFor(1.0);
    exchange.pasted = game::EncodeSave(MemoryStore(imported));
    if (undo) {
      game::UndoImport(town.scene);
    } else {
      game::ImportSave(town.scene);
    }
    ASSERT_EQ(exchange.reloads, 1);
    const int commits = town.store.CommitCount();
    town.Grant(5.0);  // a payout of the town still running, and the save that follows it
    town.driver.RunFor(1.0);
    EXPECT_EQ(Live(town.store), imported);
    EXPECT_EQ(town.store.CommitCount(), commits) << "nothing more is written before the reload";
  }
}

// A record damaged on the device may hold bytes that are not UTF-8, which JSON text cannot: the
// export and the import both go through, and such a record comes back byte for byte.
TEST(SaveCode, RecordsThatAreNotUtf8TravelByteForByte) {
  const std::string notUtf8[] = {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\x80ok"};
  for (const std::string& bytes : notUtf8) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const Records held = {{"GameData", R"({"money":3.0})"}, {"Preferences", bytes}, {std::string("Odd") + bytes, "x"}};
    MemoryStore store(held);
    engine::Scene scene;
    scene.SetStore(&store);
    FakeExchange exchange;
    scene.SetSaveExchange(&exchange);

    game::ExportSave(scene);
    ASSERT_EQ(exchange.offered.size(), 1u);
    const game::DecodedSave decoded = game::DecodeSave(exchange.offered[0]);
    ASSERT_TRUE(decoded.records) << decoded.error;
    EXPECT_EQ(decoded.records->at("Preferences"), bytes);
    EXPECT_EQ(decoded.records->count(std::string("Odd") + bytes), 0u) << "a key JSON cannot name stays out";

    // An import over that save keeps it whole in "SaveBeforeImport" and leaves the odd key be.
    exchange.pasted = exchange.offered[0];
    game::ImportSave(scene);
    EXPECT_TRUE(exchange.refusals.empty());
    EXPECT_EQ(exchange.reloads, 1);
    EXPECT_EQ(store.Committed().at("Preferences"), bytes);
    EXPECT_EQ(store.Committed().at(std::string("Odd") + bytes), "x");
    const game::DecodedSave before = game::DecodeSave(store.Committed().at("SaveBeforeImport"));
    ASSERT_TRUE(before.records) << before.error;
    EXPECT_EQ(before.records->at("Preferences"), bytes);
  }
  const std::string fine[] = {"", "plain", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8f\xa0"};
  for (const std::string& text : fine) {
    const game::DecodedSave decoded =
        game::DecodeSave(game::EncodeSave(MemoryStore(Records{{"GameData", R"({"money":3.0})"}, {"Preferences", text}})));
    ASSERT_TRUE(decoded.records) << decoded.error;
    EXPECT_EQ(decoded.records->at("Preferences"), text);
  }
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
    scene.SetStore(&store);  // as the reload after the import would
    game::ExportSave(scene);
    EXPECT_EQ(exchange.offered.back().size(), exchange.offered.front().size());
  }
}

}  // namespace
