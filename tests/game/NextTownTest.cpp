/*
 * Exercises the step from a finished town to the next one: when it is due, what founding commits
 * and drops, how the bonus scales incomes, and what the offer card and the seasonal looks show.
 * The tests seed a TownFixture with save records, call Begin, and then read the scene and the
 * store. Founding needs both a town that is due and a SaveExchange set on the scene, so the
 * refusal tests withhold one while the other holds. Where the new town itself is examined,
 * CommitNextTown runs on a bare MemoryStore and its committed records seed another fixture.
 */
#include "game/progress/NextTown.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/SaveExchange.h"
#include "engine/store/MemoryStore.h"
#include "game/core/Data.h"
#include "game/core/GameContext.h"
#include "game/core/SaveTransfer.h"
#include "engine/render/Atmosphere.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphic.h"
#include "game/neighbourhood/MapController.h"
#include "game/progress/TownLook.h"
#include "game/ui/NextTownOffer.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"
#include "TownFixture.h"

namespace {

using engine::MemoryStore;
using Records = MemoryStore::Records;

// Counts reload requests instead of acting on them, so the old scene stays alive after founding
// and can still be inspected. The import and export calls are ignored.
class ReloadingExchange final : public engine::SaveExchange {
 public:
  void OfferExport(const std::string&) override {}
  void RequestImport(std::function<void(const std::string&)>) override {}
  void RefuseImport(const std::string&) override {}
  void RequestReload() override { ++reloads; }
  int reloads = 0;
};

// Segment levels for 16 lots as a JSON array: 2 for the first `upgraded` lots, 1 up to `bought`, 0
// after that. `bought` is a total that includes the upgraded lots, so Lots(15) gives fifteen 2s
// and a single 1, and Lots(8) gives eight of each.
std::string Lots(int upgraded, int bought = 16) {
  std::string s = "[";
  // The std::string around the separator is needed: without it the line would add two character
  // pointers, which does not compile.
  for (int i = 0; i < 16; ++i) s += std::string(i > 0 ? "," : "") + (i < upgraded ? "2" : i < bought ? "1" : "0");
  return s + "]";
}

// `lots` is pasted in unquoted, so it must already be a JSON array such as Lots returns.
// std::to_string writes the money with six decimals: 5e7 becomes 50000000.000000.
std::string Game(int monument, const std::string& lots, double money = 5e7, int stars = 3) {
  return R"({"money":)" + std::to_string(money) + R"(,"stars":)" + std::to_string(stars) +
         R"(,"centralObjectLevel":)" + std::to_string(monument) + R"(,"segmentsLevels":)" + lots +
         R"(,"starsInTown":2})";
}

/// A finished first town: the monument full, every lot upgraded, every unit bought, the van on
/// its third run; and the records that are the player's rather than the town's.
Records FinishedTown() {
  // Each call builds a fresh map, so a test can overwrite one record and still take the untouched
  // originals from another call.
  return {{"GameData", Game(8, Lots(16))},
          {"Lawnmower", R"({"position":0.25,"level":40})"},
          {"Postman", R"({"position":0.5,"level":30})"},
          {"Biker", R"({"position":0.75,"level":20})"},
          {"Taxi", R"({"position":0.1,"level":10})"},
          {"Van", R"({"position":0.0,"level":3})"},
          {"Preferences", R"({"sound":false,"music":true,"haptics":true,"batterySaver":true})"},
          {"LastSeen", R"({"utc":1798800000})"},
          {"Lawnmower.unreadable", "kept aside"}};
}

// The two middle cases each miss a single condition by one step, 15 of 16 lots or monument level 7
// of 8, so neither condition can stand in for the other. No exchange is set, so IsNextTownDue
// answers for the town's progress alone.
TEST(NextTown, OfferedOnlyWithTheMonumentFullAndEveryLotUpgraded) {
  struct Case {
    std::string what;
    Records records;
    bool due;
  };
  const std::vector<Case> cases = {
      {"a new game", {}, false},
      {"the monument full, one lot not upgraded", {{"GameData", Game(8, Lots(15))}}, false},
      {"every lot upgraded, the monument one level short", {{"GameData", Game(7, Lots(16))}}, false},
      {"the monument full, every lot upgraded", {{"GameData", Game(8, Lots(16))}}, true},
  };
  for (const Case& c : cases) {
    testing_town::TownFixture town(c.records);
    town.Begin();
    EXPECT_EQ(game::IsNextTownDue(town.scene), c.due) << c.what;
  }
}

TEST(NextTown, FoundingCommitsTheNewTownAtOnceKeepsThePlayersRecordsAndReloads) {
  testing_town::TownFixture town(FinishedTown());
  ReloadingExchange exchange;
  town.Begin();
  // The town is due here, so the missing exchange is the one reason left for the refusal.
  EXPECT_FALSE(game::FoundNextTown(town.scene)) << "no exchange: the platform could not load the new town";
  town.scene.SetSaveExchange(&exchange);
  // Read after Begin and the refused call, so that the count below covers the successful founding
  // alone.
  const std::int64_t commits = town.store.CommitCount();

  ASSERT_TRUE(game::FoundNextTown(town.scene));
  EXPECT_EQ(exchange.reloads, 1);
  // A single commit means the old records go and the new one arrives together; two commits would
  // leave a moment with a half-founded save in the store.
  EXPECT_EQ(town.store.CommitCount(), commits + 1) << "one commit";
  EXPECT_EQ(town.scene.Store(), nullptr) << "the old town saves nothing more";
  // GameData, the four units and the van are gone, while the player's records must match their old
  // text exactly. The map comparison also fails on any extra key.
  const Records expected = {{"Town", R"({"number":2})"},
                            {"Preferences", FinishedTown().at("Preferences")},
                            {"LastSeen", FinishedTown().at("LastSeen")},
                            {"Lawnmower.unreadable", "kept aside"}};
  EXPECT_EQ(town.store.Committed(), expected);

  // The old town runs on until the platform reloads: a payout saves nothing over the new one.
  town.Game().AddMoney(100.0);
  // Runs a frame after the payout so that a save triggered by it would have its chance to reach
  // the store.
  town.driver.Step();
  EXPECT_EQ(town.store.Committed(), expected);
}

TEST(NextTown, NothingIsFoundedBeforeItIsDue) {
  Records records = FinishedTown();
  // One lot short, with the exchange set below, so the refusal can come only from the town not
  // being due.
  records["GameData"] = Game(8, Lots(15));
  testing_town::TownFixture town(records);
  ReloadingExchange exchange;
  town.scene.SetSaveExchange(&exchange);
  town.Begin();
  // Taken after Begin, so anything written while loading is not mistaken for an effect of
  // founding.
  const Records before = town.store.Committed();
  EXPECT_FALSE(game::FoundNextTown(town.scene));
  EXPECT_EQ(exchange.reloads, 0);
  EXPECT_EQ(town.store.Committed(), before);
}

TEST(NextTown, TheNewTownStartsAsAFirstGameDoesWithItsBonusAndWithoutTheTips) {
  // Founds on a store without a scene; the fixture below then loads the committed records as a
  // restarted game would.
  MemoryStore founded(FinishedTown());
  ASSERT_TRUE(game::CommitNextTown(founded, 2));
  testing_town::TownFixture town(founded.Committed());
  town.Begin();
  EXPECT_EQ(town.Game().Money(), town.Balance().baseMoney);
  // The finished town held 3 stars and recorded 2 more in the town; neither number may show up in
  // the new balance.
  EXPECT_EQ(town.Game().Stars(), town.Balance().baseStars) << "no stars carried, none lying in the town";
  EXPECT_EQ(game::CentralObject::Instance(town.scene)->Level(), 0);
  EXPECT_EQ(game::CentralObject::Percent(town.scene), 0);
  const game::MapController& map = *game::MapController::Instance(town.scene);
  EXPECT_EQ(map.BoughtCount(), 0);
  const game::UnitController& units = *game::UnitController::Instance(town.scene);
  for (std::size_t i = 0; i < units.chain.size(); ++i) EXPECT_EQ(units.ChainUnit(i)->Level(), 0) << i;
  EXPECT_EQ(game::GameContext::TownNumber(town.scene), 2);
  EXPECT_EQ(game::GameContext::TownBonusPercent(town.scene), town.Balance().TownBonusPercent(2));
  EXPECT_GT(game::GameContext::TownBonusPercent(town.scene), 0.0);
  EXPECT_FALSE(game::TipsManager::IsFirstLoad(town.scene)) << "the tips were seen in the first town";
  EXPECT_TRUE(town.store.HasKey("GameData")) << "the new town's record is written at its first frame";
  EXPECT_EQ(town.store.GetString("Town"), R"({"number":2})");

  // Founding again counts on.
  MemoryStore again(town.store.Committed());
  // The number comes from the running town, so town 2 leads to 3.
  ASSERT_TRUE(game::CommitNextTown(again, game::NextTownNumber(town.scene)));
  EXPECT_EQ(again.Committed().at("Town"), R"({"number":3})");
}

// The same town (every unit bought, the monument at level 3, the van) as the first town and as
// the third: every income, the van's and the meter's sum are the first town's times the bonus.
TEST(NextTown, TheBonusMultipliesEveryIncomeAfterTheMonumentsPercent) {
  Records records = FinishedTown();
  // A partly built town: monument at level 3, eight lots upgraded and eight merely bought. Both
  // fixtures load the same records except for Town, so a difference in income comes from the town
  // number.
  records["GameData"] = Game(3, Lots(8));
  testing_town::TownFixture first(records);
  records["Town"] = R"({"number":3})";
  testing_town::TownFixture third(records);
  first.Begin();
  third.Begin();
  const double bonus = third.Balance().TownBonusPercent(3);
  ASSERT_GT(bonus, 0.0);
  // Multiplies in double and rounds to float once at the end, because the EXPECT_EQ checks below
  // compare exactly and a different rounding order could miss by the last bit. With a bonus of 50,
  // an income of 100 becomes 150.
  const auto times = [bonus](float income) { return static_cast<float>(static_cast<double>(income) * (1.0 + bonus / 100.0)); };
  EXPECT_EQ(game::CentralObject::Percent(first.scene), game::CentralObject::Percent(third.scene));
  const game::UnitController& a = *game::UnitController::Instance(first.scene);
  const game::UnitController& b = *game::UnitController::Instance(third.scene);
  for (std::size_t i = 0; i < a.chain.size(); ++i) {
    const game::Unit& u = *a.ChainUnit(i);
    EXPECT_EQ(b.ChainUnit(i)->GetIncomeWithPercent(u.Income()), times(u.GetIncomeWithPercent(u.Income()))) << i;
    // Income per second is compared within a thousandth of the first town's value: at 2000 per
    // second, a gap of 2 is accepted.
    EXPECT_NEAR(b.ChainUnit(i)->GetMPS(), times(u.GetMPS()), 1e-3f * u.GetMPS()) << i;
  }
  EXPECT_EQ(b.van->Income(), times(a.van->Income()));
  EXPECT_EQ(b.van->GetMPS(), times(a.van->GetMPS() / 2.0f) * 2.0f);
  EXPECT_NEAR(b.GetGeneralMPS(), a.GetGeneralMPS() * (1.0 + bonus / 100.0), 1e-3 * a.GetGeneralMPS());
}

TEST(NextTown, ASaveWithoutATownRecordIsTheFirstTownAndAnUnreadableOneIsKeptAside) {
  struct Case {
    std::string what;
    Records extra;
    std::int32_t town;
  };
  const std::vector<Case> cases = {
      {"a save from before towns", {}, 1},
      {"town 2", {{"Town", R"({"number":2})"}}, 2},
      {"a number below the first", {{"Town", R"({"number":-4})"}}, 1},
      {"a number past the last", {{"Town", R"({"number":99999999999})"}}, game::TownData::kMaxTownNumber},
      {"not a record", {{"Town", "2"}}, 1},
      {"not a whole number", {{"Town", R"({"number":2.5})"}}, 1},
  };
  for (const Case& c : cases) {
    Records records = FinishedTown();
    // insert leaves existing keys alone, which works because FinishedTown has no Town record; with
    // an empty `extra` the save stays without one.
    records.insert(c.extra.begin(), c.extra.end());
    testing_town::TownFixture town(records);
    town.Begin();
    EXPECT_EQ(game::GameContext::TownNumber(town.scene), c.town) << c.what;
    EXPECT_EQ(town.Game().Money(), 5e7) << c.what << ": the town's own records load as they are";
    // The emptiness test must come first, since begin() of an empty map cannot be dereferenced.
    // Parse decides what counts as unreadable, so for the out-of-range numbers the table fixes the
    // resulting town but not whether a copy is kept.
    const bool unreadable = !c.extra.empty() && !game::TownData::Parse(c.extra.begin()->second);
    // The copy set aside must be the original text unchanged, and the key must be absent when the
    // record was readable or missing.
    EXPECT_EQ(town.store.GetString("Town.unreadable"),
              unreadable ? std::optional<std::string>(c.extra.begin()->second) : std::nullopt)
        << c.what;
  }
  EXPECT_EQ(game::TownData().SetNumber(7).GetData(), R"({"number":7})");
  // An object without a number still parses and means town 1, unlike text that is not a record at
  // all.
  EXPECT_EQ(game::TownData::Parse("{}")->number, 1);
}

TEST(NextTown, SaveCodesCarryTheTownAndRefuseAnUnreadableOne) {
  MemoryStore founded(FinishedTown());
  // CommitNextTown takes the number it is given, so the save can go straight to town 4.
  ASSERT_TRUE(game::CommitNextTown(founded, 4));
  testing_town::TownFixture played(founded.Committed());
  played.Begin();
  const std::string code = game::EncodeSave(played.store);

  const game::DecodedSave decoded = game::DecodeSave(code);
  ASSERT_TRUE(decoded.records) << decoded.error;
  // The target already holds a different game, so the import has to replace a save rather than
  // fill an empty store.
  MemoryStore other(Records{{"GameData", R"({"money":5.0})"}});
  game::ReplaceSave(other, *decoded.records);
  EXPECT_EQ(other.Committed().at("Town"), R"({"number":4})");
  testing_town::TownFixture imported(other.Committed());
  imported.Begin();
  EXPECT_EQ(game::GameContext::TownNumber(imported.scene), 4);

  MemoryStore broken(played.store.Committed());
  // JSON cut off in the middle. Save and CommitPending then move it into the committed records
  // before the store is encoded, and decoding must yield no records.
  broken.SetString("Town", "{\"number\":");
  broken.Save();
  broken.CommitPending();
  EXPECT_FALSE(game::DecodeSave(game::EncodeSave(broken)).records);
}

// The offer shows only when the town is due; its button opens the card, "Not yet" and the shade
// close it and change nothing, and only "Found it" founds the town.
TEST(NextTownOffer, OnlyTheCardsFoundButtonFoundsAndOnlyOnceTheTownIsDue) {
  Records records = FinishedTown();
  records["GameData"] = Game(8, Lots(15));
  testing_town::TownFixture early(records);
  ReloadingExchange exchange;
  early.scene.SetSaveExchange(&exchange);
  early.Begin();
  // Frames run before the check so that the offer has had time to appear if it wrongly would.
  early.driver.Step(5);
  auto& notYet = early.Get<game::NextTownOffer>("/Canvas/NextTown");
  EXPECT_FALSE(notYet.IsOffered());
  EXPECT_FALSE(early.Object("/Canvas/NextTown/Offer").ActiveSelf());

  testing_town::TownFixture town(FinishedTown());
  // The same counter serves both scenes. It is still 0 here because nothing was founded in the
  // early town, so the reload checks below cover the two together.
  town.scene.SetSaveExchange(&exchange);
  town.Begin();
  town.driver.Step(30);
  auto& offer = town.Get<game::NextTownOffer>("/Canvas/NextTown");
  ASSERT_TRUE(offer.IsOffered());
  ASSERT_TRUE(town.Object("/Canvas/NextTown/Offer").ActiveInHierarchy());
  EXPECT_EQ(town.Get<engine::Label>("/Canvas/NextTown/Offer/Bonus").Text(), "+40% income for good");
  const Records before = town.store.Committed();
  // Both ways of closing run in the same town, so the second pass also shows that the card can be
  // opened again after being dismissed.
  for (const char* close : {"/Canvas/NextTown/Panel/Card/Cancel", "/Canvas/NextTown/Panel/Shade"}) {
    town.TapElement("/Canvas/NextTown/Offer");
    town.driver.Step(15);
    ASSERT_TRUE(offer.IsOpen()) << close;
    EXPECT_EQ(town.Get<engine::Label>("/Canvas/NextTown/Panel/Card/Title").Text(), "Found town 2?");
    // The shade sits off the card: a tap near the top edge of the screen.
    if (std::string(close).ends_with("Shade")) {
      town.driver.Tap({270.0f, 950.0f});
      town.driver.Step();
    } else {
      town.TapElement(close);
    }
    town.driver.Step(2);
    EXPECT_FALSE(offer.IsOpen()) << close;
    EXPECT_EQ(exchange.reloads, 0) << close;
  }
  // Opening and closing the card twice must leave no Town record behind.
  EXPECT_EQ(town.store.HasKey("Town"), false);
  town.TapElement("/Canvas/NextTown/Offer");
  town.driver.Step(15);
  town.TapElement("/Canvas/NextTown/Panel/Card/Found");
  EXPECT_EQ(exchange.reloads, 1);
  EXPECT_EQ(town.store.Committed().at("Town"), R"({"number":2})");
  EXPECT_EQ(town.scene.Store(), nullptr);
  // The offer is re-evaluated as frames run, so it gets two after the store has been detached.
  town.driver.Step(2);
  EXPECT_FALSE(offer.IsOffered()) << "nothing more to offer in a town that has left its store";
}

TEST(NextTownOffer, WithoutAWayToReloadTheTownNothingIsOffered) {
  testing_town::TownFixture town(FinishedTown());
  town.Begin();
  // The same 30 frames after which the offer does appear when an exchange is set, so its absence
  // here is not a matter of checking too early.
  town.driver.Step(30);
  EXPECT_FALSE(town.Get<game::NextTownOffer>("/Canvas/NextTown").IsOffered());
}

TEST(NextTownOffer, TheBadgeShowsTheTownFromTheSecondOn) {
  for (const std::int32_t number : {1, 2, 7}) {
    Records records = FinishedTown();
    // Town 1 gets no record, just as a save from a first town has none.
    if (number > 1) records["Town"] = game::TownData().SetNumber(number).GetData();
    testing_town::TownFixture town(records);
    town.Begin();
    EXPECT_EQ(town.Object("/Canvas/NextTown/TownBadge").ActiveSelf(), number > 1) << number;
    if (number > 1) {
      EXPECT_EQ(town.Get<engine::Label>("/Canvas/NextTown/TownBadge/Text").Text(), "Town " + std::to_string(number));
    }
  }
}

// Town n wears look (n - 1) mod 4: its colours on the library's shared materials and its light
// and air for the renderer; the first town changes nothing.
TEST(TownLooks, EachTownWearsItsSeasonAndTheFirstTheTownAsDrawn) {
  // Returns the colour by value, so `drawn` below stays a snapshot even if the material is
  // recoloured later.
  const auto grass = [](testing_town::TownFixture& town) {
    return town.Get<engine::MeshRenderer>("/Town/Scenery/Median").GetMaterial()->color;
  };
  // Kept alive through the whole loop, so its materials can be checked again after other towns
  // have put on their looks.
  testing_town::TownFixture first(FinishedTown());
  first.Begin();
  const glm::vec4 drawn = grass(first);
  EXPECT_EQ(first.Get<game::TownLooks>("/Looks").Applied()->lookName, "Summer");
  EXPECT_EQ(first.scene.FindState<engine::SceneAtmosphere>(), nullptr) << "the renderer keeps its own daylight";

  // Covers a full cycle and the wrap into the next: town 6 gives 5 mod 4 = 1, Autumn again, and
  // town 401 gives 400 mod 4 = 0, Summer.
  const std::vector<std::pair<std::int32_t, std::string>> towns = {
      {2, "Autumn"}, {3, "Winter"}, {4, "Spring"}, {5, "Summer"}, {6, "Autumn"}, {401, "Summer"}};
  for (const auto& [number, season] : towns) {
    Records records = FinishedTown();
    records["Town"] = game::TownData().SetNumber(number).GetData();
    testing_town::TownFixture town(records);
    town.Begin();
    const game::TownLook& look = *town.Get<game::TownLooks>("/Looks").Applied();
    EXPECT_EQ(look.lookName, season) << number;
    const engine::SceneAtmosphere* air = town.scene.FindState<engine::SceneAtmosphere>();
    // Summer towns past the first must also look exactly as drawn. They have no atmosphere state,
    // so the loop moves on before the checks that dereference it.
    if (season == "Summer") {
      EXPECT_EQ(grass(town), drawn) << number;
      EXPECT_EQ(air, nullptr) << number;
      continue;
    }
    EXPECT_NE(grass(town), drawn) << number << ": the grass changes with the season";
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(air, nullptr) << number;
    EXPECT_EQ(air->atmosphere.skyHorizon, glm::vec3(look.skyHorizon)) << number;
  }
  EXPECT_EQ(grass(first), drawn) << "another town's look leaves this town's materials alone";
  for (const auto& [town, count, index] : std::vector<std::tuple<std::int32_t, std::size_t, std::size_t>>{
           {1, 4, 0}, {4, 4, 3}, {5, 4, 0}, {0, 4, 0}, {-3, 4, 0}, {9, 1, 0}, {3, 0, 0}}) {
    // Town 5 of 4 looks wraps to 0, and town 9 with a single look stays at 0. Numbers below 1 give
    // the first look, and a count of 0 must return 0 instead of dividing by zero.
    EXPECT_EQ(game::TownLooks::LookIndex(town, count), index) << town << " of " << count;
  }
}

}  // namespace
