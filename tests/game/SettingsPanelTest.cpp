#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/platform/SaveExchange.h"
#include "engine/store/MemoryStore.h"
#include "engine/ui/Button.h"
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
constexpr const char* kCard = "Canvas/Settings/Panel/Card/";
const glm::vec2 kOpenTown(120.0f, 380.0f);

std::string Switch(const char* row) { return std::string(kCard) + row + "Row/Switch"; }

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
    const game::Preferences got = p.value_or(game::Preferences{});
    EXPECT_EQ(got.sound, c.sound) << c.text;
    EXPECT_EQ(got.music, c.music) << c.text;
    EXPECT_EQ(got.haptics, c.haptics) << c.text;
    EXPECT_EQ(got.batterySaver, c.batterySaver) << c.text;
    EXPECT_EQ(game::Preferences::Parse(got.GetData()), got) << c.text << ": round trip";
  }
  EXPECT_EQ(game::Preferences{}.GetData(), R"({"sound":true,"music":true,"haptics":true,"batterySaver":false})");
}

TEST(SettingsPanel, WhileOpenTheTownGetsNoBoostNoButtonsAndNoTapsAndItCloses) {
  TownFixture town;
  town.Begin();
  town.driver.RunFor(1.0);
  town.TapElement("Canvas/Bottom/Row/LawnmowerButton/Question");
  town.driver.RunFor(7.0);
  town.Grant(1e6);
  town.TapElement("Canvas/LotButtons/Lot0");
  town.driver.RunFor(2.0);
  const game::MapController& map = *game::MapController::Instance(town.scene);
  ASSERT_EQ(map.BoughtCount(), 1);
  auto& panel = town.Get<game::SettingsPanel>(kSettings);
  const engine::Camera& camera = *engine::Camera::Main(town.scene);
  auto star = [&town]() -> engine::WorldObject* {
    for (const auto& o : town.scene.Objects()) {
      if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->GetComponent<game::Star>()) return o.get();
    }
    return nullptr;
  };
  ASSERT_NE(star(), nullptr) << "the lot's star lies in the town";
  auto tapStar = [&] { town.driver.Tap(glm::vec2(camera.WorldToScreenPoint(star()->GetTransform().Position()))); };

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
  open();
  town.TapElement("Canvas/LotButtons/Lot1");
  town.driver.RunFor(0.5);
  EXPECT_EQ(map.BoughtCount(), 1) << "the lot button below is not reached";

  open();
  town.TapElement(std::string(kCard) + "Close");
  EXPECT_FALSE(panel.IsOpen()) << "the close button closes it";
  EXPECT_FALSE(town.Object("Canvas/Settings/Panel").ActiveInHierarchy());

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
  explicit StoredTown(const fs::path& folder) : store(folder) {
    game::RegisterComponents();
    engine::Resources::SetRoot(TOWN_ASSET_DIR);
    scene.GetScreen() = {540.0f, 960.0f};
    scene.SetStore(&store);
    engine::SceneLoader::LoadFile(scene, "scenes/Town.json");
    scene.Begin();
    driver.Step();
  }
  ~StoredTown() { scene.Shutdown(); }
  glm::vec2 At(const std::string& path) const { return glm::vec2(scene.Find(path)->GetTransform().Position()); }
  void TapElement(const std::string& path) {
    driver.Tap(At(path));
    driver.Step(2);
  }
  game::ToggleSwitch& SwitchOf(const char* row) const { return *scene.Find(Switch(row))->GetComponent<game::ToggleSwitch>(); }

  platform::SqliteStore store;
  engine::Scene scene;
  platform::FrameDriver driver{scene, 0.02f};
};

TEST(SettingsPanel, SwitchesAreRememberedAcrossARestartAndDoWhatTheySay) {
  const fs::path dir = fs::temp_directory_path() / ("town-settings-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    StoredTown town(dir);
    EXPECT_TRUE(town.driver.Audio().effectsOn);
    EXPECT_TRUE(town.driver.Audio().musicOn) << "music plays in a first run";
    EXPECT_TRUE(town.scene.HapticsOn());
    EXPECT_FALSE(town.scene.BatterySaver()) << "full frames in a first run";
    town.TapElement(kGear);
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
    EXPECT_EQ(town.driver.Haptics().light + town.driver.Haptics().medium, 0);
    EXPECT_EQ(town.driver.Audio().Count("purchase"), 1);

    // Sound off: the next purchase is not heard.
    town.TapElement(kGear);
    town.TapElement(Switch("Sound"));
    town.TapElement(std::string(kCard) + "Close");
    EXPECT_FALSE(town.driver.Audio().effectsOn);
    game::GameManager::Instance(town.scene)->AddMoney(1e6);
    const int unheard = town.driver.Audio().unheard;
    town.TapElement("Canvas/LotButtons/Lot0");
    EXPECT_EQ(game::MapController::Instance(town.scene)->BoughtCount(), 1);
    EXPECT_EQ(town.driver.Audio().Count("purchase"), 1) << "the lot's purchase is silent";
    EXPECT_GT(town.driver.Audio().unheard, unheard);
  }
  {
    StoredTown town(dir);
    EXPECT_FALSE(town.driver.Audio().effectsOn) << "sound stays off too";
    EXPECT_EQ(game::Preferences::Parse(town.store.GetString("Preferences").value_or("")),
              (game::Preferences{false, false, false, true}));
  }
  fs::remove_all(dir);
}

/// A platform that can hand a save code over: it keeps what the game hands it.
class StubExchange final : public engine::SaveExchange {
 public:
  void OfferExport(const std::string& code) override { offered = code; }
  void RequestImport(std::function<void(const std::string&)> done) override { asked = static_cast<bool>(done); }
  void RefuseImport(const std::string& message) override { refused = message; }
  void RequestReload() override { ++reloads; }
  std::string offered;
  bool asked = false;
  std::string refused;
  int reloads = 0;
};

// Export and import where the platform can hand a code over; undo there too while the store
// keeps a save from before an import. The card fits what it shows and keeps its centre.
TEST(SettingsPanel, SaveButtonsShowOnlyWhereThePlatformCanHandACodeOverAndCallTheExchange) {
  const engine::MemoryStore::Records beforeImport = {{"GameData", R"({"money":77.0})"}};
  const struct {
    const char* name;
    bool exchange, kept;
    float cardHeight;
  } cases[] = {
      {"no exchange", false, false, 800.0f},
      {"no exchange, a save kept", false, true, 800.0f},
      {"exchange", true, false, 1140.0f},
      {"exchange, a save kept", true, true, 1300.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubExchange stub;
    engine::MemoryStore::Records saved;
    if (c.kept) {
      engine::MemoryStore store(beforeImport);
      game::ReplaceSave(store, {{"GameData", R"({"money":5.0})"}});
      saved = store.Committed();
    }
    TownFixture town(saved);
    if (c.exchange) town.scene.SetSaveExchange(&stub);
    town.Begin();
    town.driver.RunFor(0.5);
    town.TapElement(kGear);
    town.driver.RunFor(0.5);
    const std::string card(kCard);
    EXPECT_EQ(town.Object(card + "Export").ActiveInHierarchy(), c.exchange);
    EXPECT_EQ(town.Object(card + "Import").ActiveInHierarchy(), c.exchange);
    EXPECT_EQ(town.Object(card + "Undo").ActiveInHierarchy(), c.exchange && c.kept);
    const engine::WorldObject& cardObject = town.Object(card.substr(0, card.size() - 1));
    const auto& rect = *cardObject.GetComponent<engine::RectTransform>();
    EXPECT_EQ(rect.SizeDelta().y, c.cardHeight);
    // The pivot is the card's top edge: its screen height less half the card's is the centre.
    const float scale = cardObject.GetTransform().LossyScale().y;
    const float centre = cardObject.GetTransform().Position().y - 0.5f * rect.SizeDelta().y * scale;
    EXPECT_NEAR(centre, 480.0f + 40.0f * scale, 1.0f) << "centred where the designer put it";
    if (!c.exchange) continue;
    town.TapElement(card + "Export");
    EXPECT_EQ(stub.offered.rfind("TINYTOWN", 0), 0u) << "the save handed over as a code: " << stub.offered;
    town.TapElement(card + "Import");
    EXPECT_TRUE(stub.asked) << "a code asked for";
    if (!c.kept) continue;
    town.TapElement(card + "Undo");
    EXPECT_EQ(stub.reloads, 1) << "the town reloads from the save put back";
    EXPECT_TRUE(stub.refused.empty()) << stub.refused;
    EXPECT_EQ(town.store.Committed().at("GameData"), beforeImport.at("GameData"));
    EXPECT_EQ(game::KeptImports(town.store), 0);
  }
}

}  // namespace

TEST(SettingsPanel, TheHapticsSwitchShowsOnlyWhereTheDeviceCanVibrate) {
  for (const bool available : {true, false}) {
    TownFixture town;
    town.driver.Haptics().available = available;
    town.Begin();
    town.TapElement(kGear);
    town.driver.Step();
    ASSERT_TRUE(town.Get<game::SettingsPanel>(kSettings).IsOpen());
    EXPECT_EQ(town.Object(std::string(kCard) + "HapticsRow").ActiveInHierarchy(), available) << available;
    EXPECT_TRUE(town.Object(Switch("Music")).ActiveInHierarchy()) << "the other switches stay";
  }
}
