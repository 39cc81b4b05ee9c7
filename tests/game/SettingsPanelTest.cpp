/*
 * Tests the stored preferences, the settings card with its switches and save rows, and the
 * one-time save warning, mostly by tapping through the whole town. The usual path is to build a
 * town over a store, attach a stub exchange before `Begin`, open the card with the gear, run
 * frames, and read which rows are active and what they say. `StubExchange` records what the game
 * asks of the platform and answers with the `SaveSafety` a test gives it. Restart tests build a
 * second town from the records or folder that the first one left.
 */
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/platform/SaveExchange.h"
#include "engine/store/MemoryStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/core/Preferences.h"
#include "game/core/SaveTransfer.h"
#include "game/core/UIManager.h"
#include "game/stars/Star.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/ToggleSwitch.h"
#include "game/neighbourhood/MapController.h"
#include "game/units/UnitController.h"
#include "platform/sqlite/SqliteStore.h"
#include "TownFixture.h"

namespace {

namespace fs = std::filesystem;
using testing_town::TownFixture;

constexpr const char* kGear = "Canvas/Settings/Gear";
constexpr const char* kSettings = "Canvas/Settings";
// Ends in a slash so that row names can be appended; `ExpectCardStacked` cuts it off to reach the
// card itself.
constexpr const char* kCard = "Canvas/Settings/Panel/Card/";
// A screen point over open town, where a held finger starts the boost.
const glm::vec2 kOpenTown(120.0f, 380.0f);

// `Switch("Music")` gives "Canvas/Settings/Panel/Card/MusicRow/Switch".
std::string Switch(const char* row) { return std::string(kCard) + row + "Row/Switch"; }

// Parsing fails only when the text is not a record. A field that is missing or of the wrong type
// keeps its default, so `"music":0` still leaves music on.
TEST(Preferences, RecordTextTable) {
  struct Case {
    const char* text;
    bool readable, sound, music, haptics, batterySaver;
  };
  const Case cases[] = {
      {R"({"sound":true,"music":false,"haptics":true})", true, true, false, true, false},
      {R"({"sound":true,"music":true,"haptics":true,"batterySaver":true})", true, true, true, true, true},
      {"{}", true, true, true, true, false},
      {R"({"haptics":false,"other":3})", true, true, true, false, false},
      {R"({"sound":"off","music":0,"batterySaver":1})", true, true, true, true, false},
      {"[true,false]", false, true, true, true, false},
      {"not a record", false, true, true, true, false},
      {"", false, true, true, true, false},
  };
  for (const Case& c : cases) {
    const std::optional<game::Preferences> p = game::Preferences::Parse(c.text);
    ASSERT_EQ(p.has_value(), c.readable) << c.text;
    // Unreadable text falls back to the defaults, so the checks below, the round trip included,
    // run for those rows as well.
    const game::Preferences got = p.value_or(game::Preferences{});
    EXPECT_EQ(got.sound, c.sound) << c.text;
    EXPECT_EQ(got.music, c.music) << c.text;
    EXPECT_EQ(got.haptics, c.haptics) << c.text;
    EXPECT_EQ(got.batterySaver, c.batterySaver) << c.text;
    EXPECT_EQ(game::Preferences::Parse(got.GetData()), got) << c.text << ": round trip";
  }
  // Pins the exact text and field order of a fresh record. Battery saver is the one preference
  // that starts off.
  EXPECT_EQ(game::Preferences{}.GetData(), R"({"sound":true,"music":true,"haptics":true,"batterySaver":false})");
}

TEST(SettingsPanel, WhileOpenTheTownGetsNoBoostNoButtonsAndNoTapsAndItCloses) {
  TownFixture town;
  town.Begin();
  town.driver.RunFor(1.0);
  // This tap makes the first purchase. Lot0 is bought after it, and that leaves the star which
  // later taps aim at.
  town.TapElement("Canvas/Bottom/Row/LawnmowerButton/Question");
  town.driver.RunFor(7.0);
  town.Grant(1e6);
  town.TapElement("Canvas/LotButtons/Lot0");
  town.driver.RunFor(2.0);
  const game::MapController& map = *game::MapController::Instance(town.scene);
  ASSERT_EQ(map.BoughtCount(), 1);
  auto& panel = town.Get<game::SettingsPanel>(kSettings);
  const engine::Camera& camera = *engine::Camera::Main(town.scene);
  // Looks the star up afresh on each call, so no pointer to a collected star is kept. Destroyed
  // objects can still be in the list and are skipped.
  auto star = [&town]() -> engine::WorldObject* {
    for (const auto& o : town.scene.Objects()) {
      if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->GetComponent<game::Star>()) return o.get();
    }
    return nullptr;
  };
  ASSERT_NE(star(), nullptr) << "the lot's star lies in the town";
  // Needs a star in the town, as the result of `star()` is dereferenced. The star lies in the
  // world, so its position goes through the camera to become a screen point.
  auto tapStar = [&] { town.driver.Tap(glm::vec2(camera.WorldToScreenPoint(star()->GetTransform().Position()))); };

  // Taps the gear only when the panel is closed, so it can be called after any step, whether or
  // not that step closed the panel. A failed ASSERT here leaves the lambda, not the test.
  auto open = [&] {
    if (!panel.IsOpen()) town.TapElement(kGear);
    town.driver.Step();
    ASSERT_TRUE(panel.IsOpen());
    ASSERT_TRUE(town.Object("Canvas/Settings/Panel").ActiveInHierarchy());
  };

  // A finger held on the town beside the card lands on the shade: no boost while it is held,
  // and its release closes the panel.
  const glm::vec2 besideCard(40.0f, 250.0f);
  open();
  town.driver.Down(besideCard);
  // A full second, twice the hold that does start the boost once the panel is closed, so its
  // absence is not a matter of timing.
  town.driver.RunFor(1.0);
  EXPECT_FALSE(town.Game().IsForced()) << "no boost under the shade";
  EXPECT_FALSE(town.Game().IsForceFXEnabled());
  town.driver.Up(besideCard);
  town.driver.Step(2);
  EXPECT_FALSE(panel.IsOpen()) << "a tap on the shade closes the panel";
  EXPECT_FALSE(town.Object("Canvas/Settings/Panel").ActiveInHierarchy());

  // Neither the star nor the lot button below the panel sees a tap.
  open();
  tapStar();
  town.driver.RunFor(1.0);
  EXPECT_NE(star(), nullptr) << "the star below is not picked up";
  // The tap at the star hit the shade, which closes the panel, so it is opened again before the
  // lot button is tried.
  open();
  town.TapElement("Canvas/LotButtons/Lot1");
  town.driver.RunFor(0.5);
  EXPECT_EQ(map.BoughtCount(), 1) << "the lot button below is not reached";

  open();
  town.TapElement(std::string(kCard) + "Close");
  EXPECT_FALSE(panel.IsOpen()) << "the close button closes it";
  EXPECT_FALSE(town.Object("Canvas/Settings/Panel").ActiveInHierarchy());

  // The same gestures are repeated with the panel closed. They must work now, which shows that the
  // panel was what stopped them before.
  town.driver.Down(kOpenTown);
  town.driver.RunFor(0.5);
  EXPECT_TRUE(town.Game().IsForced()) << "the boost is back once closed";
  town.driver.Up(kOpenTown);
  town.driver.Step();
  tapStar();
  town.driver.RunFor(1.0);
  EXPECT_EQ(star(), nullptr) << "and taps reach the town again";
  town.TapElement("Canvas/LotButtons/Lot1");
  EXPECT_EQ(map.BoughtCount(), 2);
}

/// The shipped town over a real save store in `folder`, woken and past its first frame.
class StoredTown {
 public:
  // The screen size and the store are in place before the scene loads and begins. The asset root
  // is set before the scene file is read by its relative path.
  explicit StoredTown(const fs::path& folder) : store(folder) {
    game::RegisterComponents();
    engine::Resources::SetRoot(TOWN_ASSET_DIR);
    scene.GetScreen() = {540.0f, 960.0f};
    scene.SetStore(&store);
    engine::SceneLoader::LoadFile(scene, "scenes/Town.json");
    scene.Begin();
    driver.Step();
  }
  // Runs before any member is destroyed, so the scene shuts down while its store still exists.
  ~StoredTown() { scene.Shutdown(); }
  // The path must exist, as the result of `Find` is used unchecked. A canvas element's position
  // already is a screen point, so no camera is involved.
  glm::vec2 At(const std::string& path) const { return glm::vec2(scene.Find(path)->GetTransform().Position()); }
  void TapElement(const std::string& path) {
    driver.Tap(At(path));
    // Two frames let the tap take effect before a test reads the result.
    driver.Step(2);
  }
  game::ToggleSwitch& SwitchOf(const char* row) const { return *scene.Find(Switch(row))->GetComponent<game::ToggleSwitch>(); }

  // Declared first so that it is destroyed last: the scene holds a pointer to it.
  platform::SqliteStore store;
  engine::Scene scene;
  platform::FrameDriver driver{scene, 0.02f};
};

TEST(SettingsPanel, SwitchesAreRememberedAcrossARestartAndDoWhatTheySay) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("town-settings-" + std::to_string(::getpid()));
  // Clears anything an earlier run with the same id left, so the first block really is a first
  // run.
  fs::remove_all(dir);
  {
    // Each block is one run of the game. Its end shuts the town and closes the store before the
    // next block opens the same folder.
    StoredTown town(dir);
    EXPECT_TRUE(town.driver.Audio().effectsOn);
    EXPECT_TRUE(town.driver.Audio().musicOn) << "music plays in a first run";
    EXPECT_TRUE(town.scene.HapticsOn());
    EXPECT_FALSE(town.scene.BatterySaver()) << "full frames in a first run";
    town.TapElement(kGear);
    // Each tap flips a switch from its default: music and haptics go off, battery saver goes on.
    // Sound is left alone as a control.
    town.TapElement(Switch("Music"));
    town.TapElement(Switch("Haptics"));
    town.TapElement(Switch("BatterySaver"));
    EXPECT_FALSE(town.driver.Audio().musicOn) << "the loop stops at once";
    EXPECT_FALSE(town.scene.HapticsOn());
    EXPECT_TRUE(town.scene.BatterySaver());
    town.TapElement(std::string(kCard) + "Close");
  }
  {
    StoredTown town(dir);
    EXPECT_TRUE(town.SwitchOf("Sound").IsOn());
    EXPECT_FALSE(town.SwitchOf("Music").IsOn());
    EXPECT_FALSE(town.SwitchOf("Haptics").IsOn());
    EXPECT_TRUE(town.driver.Audio().effectsOn);
    EXPECT_FALSE(town.driver.Audio().musicOn) << "no music after the restart";
    EXPECT_FALSE(town.scene.HapticsOn());
    EXPECT_TRUE(town.SwitchOf("BatterySaver").IsOn());
    EXPECT_TRUE(town.scene.BatterySaver()) << "the battery saver stays on after the restart";

    // Haptics off: the load's counters, a priced button's tap and the money counter play none;
    // sound still plays.
    town.driver.RunFor(1.0);
    town.TapElement("Canvas/Bottom/Row/LawnmowerButton/Question");
    town.driver.RunFor(1.0);
    EXPECT_EQ(game::UnitController::Instance(town.scene)->ChainUnit(0)->Level(), 1);
    // Both strengths are summed from the start of this run, so one stray vibration during the load
    // would fail as well.
    EXPECT_EQ(town.driver.Haptics().light + town.driver.Haptics().medium, 0);
    // One audible purchase. The count must still be 1 after the silent purchase below.
    EXPECT_EQ(town.driver.Audio().Count("purchase"), 1);

    // Sound off: the next purchase is not heard.
    town.TapElement(kGear);
    town.TapElement(Switch("Sound"));
    town.TapElement(std::string(kCard) + "Close");
    EXPECT_FALSE(town.driver.Audio().effectsOn);
    game::GameManager::Instance(town.scene)->AddMoney(1e6);
    // A silenced effect is still requested and counted as unheard. The rise proves that the
    // purchase asked for its sound and that the switch, not a missing request, kept it quiet.
    const int unheard = town.driver.Audio().unheard;
    town.TapElement("Canvas/LotButtons/Lot0");
    EXPECT_EQ(game::MapController::Instance(town.scene)->BoughtCount(), 1);
    EXPECT_EQ(town.driver.Audio().Count("purchase"), 1) << "the lot's purchase is silent";
    EXPECT_GT(town.driver.Audio().unheard, unheard);
  }
  {
    StoredTown town(dir);
    EXPECT_FALSE(town.driver.Audio().effectsOn) << "sound stays off too";
    // Sound, music and haptics off, battery saver on: the choices of both earlier runs, merged
    // into one record in the store.
    EXPECT_EQ(game::Preferences::Parse(town.store.GetString("Preferences").value_or("")),
              (game::Preferences{false, false, false, true}));
  }
  // Removed only after the last block has closed its store.
  fs::remove_all(dir);
}

/// A platform that can hand a save code over: it keeps what the game hands it, and says of the
/// save what a test tells it.
class StubExchange final : public engine::SaveExchange {
 public:
  void OfferExport(const std::string& code) override { offered = code; }
  // Notes only that a usable callback came. The callback is dropped, so no import ever completes
  // through this stub.
  void RequestImport(std::function<void(const std::string&)> done) override { asked = static_cast<bool>(done); }
  void RefuseImport(const std::string& message) override { refused = message; }
  // Counted, not carried out: the town under test keeps running and can still be inspected.
  void RequestReload() override { ++reloads; }
  // Returns the current value on each call, so a test can change the answer while the town runs.
  engine::SaveSafety Safety() const override { return safety; }
  void KeepSave() override { ++keeps; }
  void OfferExportFile(const std::string& code, bool share) override {
    // Saving and sharing a file arrive through this one call, told apart by the flag, so both
    // values are kept.
    fileOffered = code;
    shared = share;
  }
  void RequestImportFile(std::function<void(const std::string&)> done) override { askedFile = static_cast<bool>(done); }
  void Install() override { ++installs; }
  engine::SaveSafety safety;
  std::string offered;
  bool asked = false;
  std::string refused;
  int reloads = 0;
  int keeps = 0;
  std::string fileOffered;
  bool shared = false;
  bool askedFile = false;
  int installs = 0;
};

/// The card's shown rows stack from its top with the designer's gap between two and nothing
/// left empty; the card ends the designer's margin under the last one and keeps its centre.
void ExpectCardStacked(const TownFixture& town) {
  // Walks the rows in the panel's order, carrying the bottom edge of the last shown row. With an
  // 80 high row at y -235 the top is -195 and the bottom -275; a gap of 10 then puts the next top
  // at -285.
  const auto& panel = town.Get<game::SettingsPanel>(kSettings);
  const engine::WorldObject& cardObject = town.Object(std::string(kCard).substr(0, std::string(kCard).size() - 1));
  const auto& card = *cardObject.GetComponent<engine::RectTransform>();
  // NaN stands for no row seen yet, a value that no real edge can have.
  float bottom = std::numeric_limits<float>::quiet_NaN();
  for (const engine::RectTransform* row : panel.rows) {
    // Hidden rows are skipped without moving `bottom`, so a gap left where one was would fail the
    // next check.
    if (!row->Object().ActiveSelf()) continue;
    // A row's anchored position is its middle, so half its height leads to the top edge.
    const float top = row->AnchoredPosition().y + 0.5f * row->SizeDelta().y;
    if (std::isnan(bottom)) {
      EXPECT_FLOAT_EQ(top, -195.0f) << row->Object().Path() << ": the first row under the title";
    } else {
      EXPECT_FLOAT_EQ(top, bottom - panel.rowGap) << row->Object().Path() << ": right under the row above";
    }
    bottom = top - row->SizeDelta().y;
  }
  // `bottom` is negative, so this adds the margin to the depth reached: -275 gives a height of
  // 320. Had no row been shown, `bottom` would still be NaN and the check would fail.
  EXPECT_FLOAT_EQ(card.SizeDelta().y, 45.0f - bottom) << "the card ends under its last row";
  // The pivot is the card's top edge: its screen height less half the card's is the centre.
  const float scale = cardObject.GetTransform().LossyScale().y;
  const float centre = cardObject.GetTransform().Position().y - 0.5f * card.SizeDelta().y * scale;
  // The expected centre lies 40 card units above 480, scaled to the screen, and does not depend on
  // how many rows are shown.
  EXPECT_NEAR(centre, 480.0f + 40.0f * scale, 1.0f) << "centred where the designer put it";
}

// The code's export and import where the platform can hand a code over; undo there too while
// the store keeps a save from before an import. The card fits what it shows and keeps its centre.
TEST(SettingsPanel, SaveButtonsShowOnlyWhereThePlatformCanHandACodeOverAndCallTheExchange) {
  const engine::MemoryStore::Records beforeImport = {{"GameData", R"({"money":77.0})"}};
  const struct {
    const char* name;
    bool exchange, kept;
  } cases[] = {
      {"no exchange", false, false},
      {"no exchange, a save kept", false, true},
      {"exchange", true, false},
      {"exchange, a save kept", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the town, which holds a pointer to it, and so destroyed after it.
    StubExchange stub;
    engine::MemoryStore::Records saved;
    if (c.kept) {
      engine::MemoryStore store(beforeImport);
      // Importing over the old save in a scratch store leaves the record with 77 kept beside the
      // new one with 5. The town then starts from those committed records.
      game::ReplaceSave(store, {{"GameData", R"({"money":5.0})"}});
      saved = store.Committed();
    }
    TownFixture town(saved);
    // Set before `Begin`, so the exchange is already there when the game wakes.
    if (c.exchange) town.scene.SetSaveExchange(&stub);
    town.Begin();
    town.driver.RunFor(0.5);
    town.TapElement(kGear);
    town.driver.RunFor(0.5);
    const std::string card(kCard);
    EXPECT_EQ(town.Object(card + "ExportRow/Export").ActiveInHierarchy(), c.exchange);
    EXPECT_EQ(town.Object(card + "ImportRow/Import").ActiveInHierarchy(), c.exchange);
    // Undo needs both conditions: a kept save alone does not bring it up where there is no
    // exchange.
    EXPECT_EQ(town.Object(card + "MoreRow/Undo").ActiveInHierarchy(), c.exchange && c.kept);
    ExpectCardStacked(town);
    if (!c.exchange) continue;
    town.TapElement(card + "ExportRow/Export");
    // `rfind` with position 0 matches only at the very start, so this is a prefix test.
    EXPECT_EQ(stub.offered.rfind("TINYTOWN", 0), 0u) << "the save handed over as a code: " << stub.offered;
    town.TapElement(card + "ImportRow/Import");
    EXPECT_TRUE(stub.asked) << "a code asked for";
    if (!c.kept) continue;
    town.TapElement(card + "MoreRow/Undo");
    EXPECT_EQ(stub.reloads, 1) << "the town reloads from the save put back";
    EXPECT_TRUE(stub.refused.empty()) << stub.refused;
    // The text is back exactly as it was before the import, and the kept copy is used up, so there
    // is nothing left to undo.
    EXPECT_EQ(town.store.Committed().at("GameData"), beforeImport.at("GameData"));
    EXPECT_EQ(game::KeptImports(town.store), 0);
  }
}

// What the panel says of the save and the remedies it offers follow what the platform says,
// and each remedy reaches the platform.
TEST(SettingsPanel, TheSaveRowsSayHowSafeTheSaveIsAndOfferTheRemediesThatApply) {
  // The later answers are built by copying earlier ones and changing a few fields, so neighbouring
  // cases differ only in what is being tested.
  engine::SaveSafety browser;
  browser.known = true;
  browser.where = "Saved in this browser";
  browser.files = true;
  engine::SaveSafety shareable = browser;
  shareable.shareFiles = true;
  shareable.canInstall = true;
  engine::SaveSafety phone = browser;
  phone.installSteps = true;
  // Still carries `installSteps` from the phone, so the steps must disappear because of
  // `installed` alone.
  engine::SaveSafety installed = phone;
  installed.installed = true;
  installed.safe = true;
  installed.where = "Saved in the installed app";
  engine::SaveSafety folder;
  folder.known = true;
  folder.safe = true;
  folder.where = "Saved in /home/player/.local/share/tiny-town";
  const struct {
    const char* name;
    engine::SaveSafety safety;
    bool lines, install, steps, files, share;
  } cases[] = {
      {"not known yet", engine::SaveSafety{}, false, false, false, false, false},
      {"a browser that may clear it", browser, true, false, false, true, false},
      {"one that offers to install and shares files", shareable, true, true, false, true, true},
      {"a phone that installs through its menu", phone, true, false, true, true, false},
      {"the same, installed", installed, true, false, false, true, false},
      {"a save folder", folder, true, false, false, false, false},
  };
  const std::string card(kCard);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubExchange stub;
    stub.safety = c.safety;
    TownFixture town;
    town.scene.SetSaveExchange(&stub);
    town.Begin();
    town.TapElement(kGear);
    town.driver.RunFor(0.5);
    EXPECT_EQ(town.Object(card + "SaveWhere").ActiveInHierarchy(), c.lines);
    EXPECT_EQ(town.Object(card + "SaveSafety").ActiveInHierarchy(), c.lines);
    EXPECT_EQ(town.Object(card + "Install").ActiveInHierarchy(), c.install);
    EXPECT_EQ(town.Object(card + "InstallSteps").ActiveInHierarchy(), c.steps);
    EXPECT_EQ(town.Object(card + "ExportRow/ExportFile").ActiveInHierarchy(), c.files);
    // `MoreRow` holds both Undo and ShareFile. These towns have no kept save, so the row depends
    // on sharing alone, and it must go completely rather than stay empty.
    EXPECT_EQ(town.Object(card + "MoreRow").ActiveInHierarchy(), c.share) << "nothing to undo, so only to share";
    EXPECT_EQ(town.Object(card + "MoreRow/ShareFile").ActiveInHierarchy(), c.share);
    EXPECT_EQ(town.Object(card + "ImportRow/ImportFile").ActiveInHierarchy(), c.files);
    EXPECT_TRUE(town.Object(card + "ImportRow/Import").ActiveInHierarchy()) << "a pasted code always";
    ExpectCardStacked(town);
    const auto& safety = town.Get<engine::Label>(card + "SaveSafety");
    // With nothing known the lines are hidden, so their text and colour are not checked.
    if (c.lines) {
      EXPECT_EQ(town.Get<engine::Label>(card + "SaveWhere").Text(), c.safety.where);
      EXPECT_EQ(safety.Text(), c.safety.safe ? "protected" : "kept by this browser: may be cleared");
      const auto& panel = town.Get<game::SettingsPanel>(kSettings);
      // Compared with the panel's own colours, so restyling the scene does not break the test.
      EXPECT_EQ(safety.color, c.safety.safe ? panel.safeColor : panel.atRiskColor);
    }
    if (c.files) {
      town.TapElement(card + "ExportRow/ExportFile");
      EXPECT_EQ(stub.fileOffered.rfind("TINYTOWN", 0), 0u) << stub.fileOffered;
      // An export to a file must not open the share sheet. The share tap further down sends the
      // flag as true.
      EXPECT_FALSE(stub.shared);
      town.TapElement(card + "ImportRow/ImportFile");
      EXPECT_TRUE(stub.askedFile);
    }
    if (c.share) {
      town.TapElement(card + "MoreRow/ShareFile");
      EXPECT_TRUE(stub.shared) << "the share sheet";
    }
    // Where the platform offers no installation the button is hidden, so there is nothing to tap.
    if (c.install) {
      town.TapElement(card + "Install");
      EXPECT_EQ(stub.installs, 1);
    }
  }
}

// The storage question needs a tap of the player's: the panel opening is one, and so is every
// purchase; nothing asks before.
TEST(SettingsPanel, OpeningThePanelAndPurchasesAskThePlatformToKeepTheSave) {
  StubExchange stub;
  TownFixture town;
  town.scene.SetSaveExchange(&stub);
  town.Begin();
  town.driver.RunFor(1.0);
  EXPECT_EQ(stub.keeps, 0) << "not at the start";
  town.TapElement("Canvas/Bottom/Row/LawnmowerButton/Question");
  town.driver.RunFor(0.5);
  // The stub counts from its creation, so 1 here and 2 below mean one request for each action.
  EXPECT_EQ(stub.keeps, 1) << "the first purchase";
  town.TapElement(kGear);
  town.driver.RunFor(0.5);
  EXPECT_EQ(stub.keeps, 2) << "the panel opening";
}

// While the panel is open the platform's answer arrives (the storage question answered): the
// rows follow within half a second.
TEST(SettingsPanel, TheSaveRowsFollowAnAnswerThatComesWhileThePanelIsOpen) {
  StubExchange stub;
  // Known but not protected: `safe` keeps its default, which gives the "may be cleared" text.
  stub.safety.known = true;
  stub.safety.where = "Saved in this browser";
  TownFixture town;
  town.scene.SetSaveExchange(&stub);
  town.Begin();
  town.TapElement(kGear);
  town.driver.RunFor(0.2);
  const std::string card(kCard);
  EXPECT_EQ(town.Get<engine::Label>(card + "SaveSafety").Text(), "kept by this browser: may be cleared");
  // Changed behind the open panel with no notice to the game, so the row can follow only if
  // `Safety` is asked again. The 0.6 seconds leave room for the half-second limit.
  stub.safety.safe = true;
  town.driver.RunFor(0.6);
  EXPECT_EQ(town.Get<engine::Label>(card + "SaveSafety").Text(), "protected");
}

/// A town with `lots` lots built.
engine::MemoryStore::Records TownWithLots(int lots) {
  // Three lots give "1,1,1", and none gives an empty list. The comma goes before each entry but
  // the first, which keeps the JSON valid.
  std::string levels;
  for (int i = 0; i < lots; ++i) levels += i == 0 ? "1" : ",1";
  return {{"GameData", R"({"money":1000.0,"segmentsLevels":[)" + levels + "]}"}};
}

// The one warning: shown when the platform knows the save is at risk and the town has eight
// lots built, once; remembered in the store, so a restart does not show it again.
TEST(SaveWarning, ShowsOnceToAPlayerWithRealProgressWhoseSaveIsAtRisk) {
  // `safe` stays at its default, so this answer means known and not protected. An untouched
  // `SaveSafety` means that nothing is known yet, which must not warn.
  engine::SaveSafety atRisk;
  atRisk.known = true;
  engine::SaveSafety safe = atRisk;
  safe.safe = true;
  const struct {
    const char* name;
    bool exchange;
    engine::SaveSafety safety;
    int lots;
    bool shown;
  } cases[] = {
      {"at risk, eight lots", true, atRisk, 8, true},
      {"at risk, seven lots", true, atRisk, 7, false},
      {"protected", true, safe, 8, false},
      {"not known yet", true, engine::SaveSafety{}, 8, false},
      {"no exchange (headless)", false, atRisk, 8, false},
  };
  const char* kWarning = "Canvas/SaveWarning/Card";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubExchange stub;
    stub.safety = c.safety;
    engine::MemoryStore::Records saved;
    {
      // The town lives in its own block so that it has ended before the restarted one is built.
      TownFixture town(TownWithLots(c.lots));
      if (c.exchange) town.scene.SetSaveExchange(&stub);
      town.Begin();
      town.driver.RunFor(2.5);
      EXPECT_EQ(town.Object(kWarning).ActiveInHierarchy(), c.shown);
      // Checked before the card is closed: showing the warning is what records it, not dismissing
      // it. Where nothing was shown, nothing may be recorded, or a later warning would be lost.
      EXPECT_EQ(town.store.Committed().count("SaveSafetyTold"), c.shown ? 1u : 0u);
      // Ends this case early, since there is no card to close and no repeat to look for.
      if (!c.shown) continue;
      town.driver.RunFor(0.5);  // grown in
      town.TapElement(std::string(kWarning) + "/Close");
      town.driver.Step();
      EXPECT_FALSE(town.Object(kWarning).ActiveInHierarchy()) << "dismissed";
      EXPECT_FALSE(town.Get<game::SettingsPanel>(kSettings).IsOpen()) << "the cross only dismisses";
      // Copied out before the town and its store go, to serve as the save of the restarted town.
      saved = town.store.Committed();
    }
    // Same at-risk answer and the same eight lots, so the stored mark is all that can hold the
    // warning back.
    TownFixture again(saved);
    again.scene.SetSaveExchange(&stub);
    again.Begin();
    // Longer than the 2.5 seconds in which the first town showed its card, so a repeat would have
    // had time to appear.
    again.driver.RunFor(3.0);
    EXPECT_FALSE(again.Object(kWarning).ActiveInHierarchy()) << "not again after a restart";
  }
}

// A tap on the card itself opens the settings panel, where the remedies are, and the card goes.
TEST(SaveWarning, ATapOnTheCardOpensTheSettingsPanel) {
  StubExchange stub;
  stub.safety.known = true;
  TownFixture town(TownWithLots(8));
  town.scene.SetSaveExchange(&stub);
  town.Begin();
  town.driver.RunFor(2.5);
  const char* kWarning = "Canvas/SaveWarning/Card";
  ASSERT_TRUE(town.Object(kWarning).ActiveInHierarchy());
  // Taps the text inside the card, away from the cross: the two lead to different results, as the
  // test above has the cross dismiss the card without opening the panel.
  town.TapElement(std::string(kWarning) + "/Text");
  town.driver.Step();
  EXPECT_TRUE(town.Get<game::SettingsPanel>(kSettings).IsOpen());
  EXPECT_FALSE(town.Object(kWarning).ActiveInHierarchy());
}

}  // namespace

// Where the device cannot vibrate the Haptics row goes, and the rows under it move up.
TEST(SettingsPanel, TheHapticsSwitchShowsOnlyWhereTheDeviceCanVibrate) {
  for (const bool available : {true, false}) {
    TownFixture town;
    // Set before `Begin`, so the town starts on a device that either can or cannot vibrate.
    town.driver.Haptics().available = available;
    town.Begin();
    town.TapElement(kGear);
    town.driver.Step();
    ASSERT_TRUE(town.Get<game::SettingsPanel>(kSettings).IsOpen());
    EXPECT_EQ(town.Object(std::string(kCard) + "HapticsRow").ActiveInHierarchy(), available) << available;
    EXPECT_TRUE(town.Object(Switch("Music")).ActiveInHierarchy()) << "the other switches stay";
    town.driver.RunFor(0.5);  // the card's pop-in
    ExpectCardStacked(town);  // no empty row where it was
  }
}
