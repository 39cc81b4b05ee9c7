/*
 * Feeds scene text in JSON to SceneLoader and checks the objects, component fields, references and
 * prefab instances that come out, or the DataError that stops the load. The test components
 * describe their fields in tables; the loader fills members through those tables, and WriteField
 * reads them back as JSON through the same registry. Component types must be registered before a
 * scene names them, which the fixture does once for its suite and the asset test does for itself.
 * Tests of failing loads compare parts of the message, and several of them also check that the
 * scene stays empty.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneLoader.h"

namespace {

using engine::DataError;
using engine::Scene;
using engine::SceneLoader;

// Scenes give a Mood by name, so it needs the EnumNames specialization below before a field table
// can hold it.
enum class Mood { Calm, Busy };

}  // namespace

// A specialization has to stand in a namespace that encloses the template's own, so the unnamed
// namespace is closed here and opened again afterwards. It must also come before Wired::Describe,
// which uses Mood as a field type.
template <>
struct engine::EnumNames<Mood> {
  // The order of the pairs shows in error messages: a bad mood is answered with "Calm", "Busy" in
  // this order.
  static const std::vector<std::pair<Mood, const char*>>& Get() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::pair<Mood, const char*>> names = {{Mood::Calm, "Calm"}, {Mood::Busy, "Busy"}};
    return names;
  }
};

namespace {

// Has no field table, so a scene can give it nothing but its type. It serves as the thing that
// references point to, and awakes tells whether and how often its creation hook ran.
class Target : public engine::Component {
 public:
  int awakes = 0;

 protected:
  void Awake() override { ++awakes; }
};

// Holds one member for each sort of value a scene can write: numbers, text, vectors, a colour, an
// enum, a list, and references to an object, a transform and another component. A value the scene
// leaves out keeps the initializer given here.
class Wired : public engine::Component {
 public:
  int count = 1;
  float speed = 0.5f;
  double price = 0.0;
  bool flag = false;
  std::string caption;
  glm::vec3 offset{0.0f};
  glm::vec4 tint{1.0f};
  Mood mood = Mood::Calm;
  std::vector<float> prices;
  engine::WorldObject* other = nullptr;
  engine::Transform* point = nullptr;
  Target* target = nullptr;
  std::vector<engine::Transform*> points;
  // Left out of the field table, so that only Awake can set it and a scene cannot.
  Target* seenAtAwake = nullptr;

  // Optional() applies to the field named just before it, here other and point. The single
  // reference target lacks it, so a scene without target fails to load. The list points may be
  // missing even so, as the prefab's Sign shows, and then stays empty.
  static void Describe(engine::FieldTable<Wired>& t) {
    t.Field("count", &Wired::count)
        .Field("speed", &Wired::speed)
        .Field("price", &Wired::price)
        .Field("flag", &Wired::flag)
        .Field("caption", &Wired::caption)
        .Field("offset", &Wired::offset)
        .Field("tint", &Wired::tint)
        .Field("mood", &Wired::mood)
        .Field("prices", &Wired::prices)
        .Field("other", &Wired::other)
        .Optional()
        .Field("point", &Wired::point)
        .Optional()
        .Field("target", &Wired::target)
        .Field("points", &Wired::points);
  }

 protected:
  // Copies the reference as it is at this moment; if the hook ran before references were resolved,
  // the copy would be null although target is right later.
  void Awake() override { seenAtAwake = target; }
};

/// Integers of every size the field kinds tell apart.
class Sized : public engine::Component {
 public:
  std::int8_t i8 = 0;
  std::uint8_t u8 = 0;
  std::int16_t i16 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  long long i64 = 0;
  unsigned long u64 = 0;
  // Checks that the range applies to each element: [1, 32768] must fail on its second number.
  std::vector<std::int16_t> list;

  static void Describe(engine::FieldTable<Sized>& t) {
    t.Field("i8", &Sized::i8)
        .Field("u8", &Sized::u8)
        .Field("i16", &Sized::i16)
        .Field("u16", &Sized::u16)
        .Field("u32", &Sized::u32)
        .Field("i64", &Sized::i64)
        .Field("u64", &Sized::u64)
        .Field("list", &Sized::list);
  }
};

class SceneLoaderTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The registry is global, so the types stay known to
  // the later tests of the process. The strings are the names that "type" uses in the scenes.
  static void SetUpTestSuite() {
    engine::ComponentRegistry::Global().Register<Target>("Target");
    engine::ComponentRegistry::Global().Register<Wired>("Wired");
    engine::ComponentRegistry::Global().Register<Sized>("Sized");
  }
};

/// The field `name` of `c` as its table writes it.
nlohmann::json WriteField(const engine::Component& c, const char* name) {
  // The entry is looked up from the object itself, so a reference to the base class is enough to
  // reach the table of the actual component.
  const engine::FieldInfo* f = engine::ComponentRegistry::Global().Find(c)->FindField(name);
  if (f == nullptr) {
    // ASSERT macros return without a value and so cannot be used in a function that returns JSON.
    // The failure is recorded here and the caller gets a JSON null.
    ADD_FAILURE() << "no field " << name;
    return nullptr;
  }
  return f->Write(c);
}

// Post is instantiated twice: Post0 overrides fields of Sign and switches Slot off, while Post1
// only gets a name and position, so a leak from one instance to the other would show. Sign reaches
// its sibling by "../Slot", up to the instance and down again, whereas Controller uses paths from
// the scene's root, marked by a leading slash.
constexpr const char* kScene = R"({
  "prefabs": {
    "Post": {"name": "Post", "tag": "Postbox", "layer": 3, "children": [
      {"name": "Slot", "position": [0, 1, 0], "components": [{"type": "Target"}]},
      {"name": "Sign", "components": [{"type": "Wired", "target": "../Slot", "count": 2}]}
    ]}
  },
  "objects": [
    {"name": "Town", "children": [
      {"name": "Hub", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "components": [{"type": "Target"}]},
      {"prefab": "Post", "name": "Post0", "position": [5, 0, 0],
       "overrides": [{"path": "Sign", "components": {"Wired": {"count": 7, "caption": "first"}}},
                     {"path": "Slot", "active": false}]},
      {"prefab": "Post", "name": "Post1", "position": [9, 0, 0]}
    ]},
    {"name": "Controller", "components": [{"type": "Wired",
      "count": -3, "speed": 2, "price": 1E+15, "flag": true, "caption": "hello",
      "offset": [1, 2, 3], "tint": "#FF800080", "mood": "Busy", "prices": [1, 2.5],
      "other": "/Town/Hub", "point": "/Town/Post0/Slot", "target": "/Town/Hub",
      "points": ["/Town/Hub", "/Town/Post1/Slot"]}]}
  ]
})";

TEST_F(SceneLoaderTest, BuildsObjectsFieldsReferencesAndPrefabInstances) {
  Scene scene;
  SceneLoader::LoadText(scene, kScene, "test.json");
  // Find takes the path from the root without the leading slash that references in the scene text
  // carry.
  engine::WorldObject* hub = scene.Find("Town/Hub");
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->GetTransform().LocalPosition(), glm::vec3(1, 2, 3));
  // A yaw of 90 degrees turns forward from +z to +x, so x is 1 up to the rounding of the rotation.
  EXPECT_NEAR(hub->GetTransform().Forward().x, 1.0f, 1e-5f);
  EXPECT_EQ(hub->GetTransform().LocalScale(), glm::vec3(2));

  const Wired* w = scene.Find("Controller")->GetComponent<Wired>();
  EXPECT_EQ(w->count, -3);
  EXPECT_EQ(w->speed, 2.0f);
  EXPECT_EQ(w->price, 1e15);
  EXPECT_TRUE(w->flag);
  EXPECT_EQ(w->caption, "hello");
  EXPECT_EQ(w->offset, glm::vec3(1, 2, 3));
  // The digits of "#FF800080" are read in pairs as red, green, blue and alpha: 80 is 128, so green
  // and alpha are 128/255.
  EXPECT_NEAR(w->tint.y, 128.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(w->tint.w, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(w->mood, Mood::Busy);
  EXPECT_EQ(w->prices, (std::vector<float>{1.0f, 2.5f}));
  EXPECT_EQ(w->other, hub);
  // The reference names an object, and the field's type picks the component on it: "/Town/Hub"
  // gives the Transform, the object or its Target depending on the member.
  EXPECT_EQ(w->target, hub->GetComponent<Target>());
  ASSERT_EQ(w->points.size(), 2u);
  EXPECT_EQ(w->points[1], &scene.Find("Town/Post1/Slot")->GetTransform());

  // Prefab instances: their own relative references, the overrides only where given.
  const engine::WorldObject* post0 = scene.Find("Town/Post0");
  // Tag and layer come from the prefab, the position from the instance.
  EXPECT_EQ(post0->Tag(), "Postbox");
  EXPECT_EQ(post0->Layer(), 3);
  EXPECT_EQ(post0->GetTransform().LocalPosition(), glm::vec3(5, 0, 0));
  const Wired* sign0 = scene.Find("Town/Post0/Sign")->GetComponent<Wired>();
  const Wired* sign1 = scene.Find("Town/Post1/Sign")->GetComponent<Wired>();
  // An override replaces single fields: count goes from 2 to 7, while target, which the override
  // does not mention, still comes from the prefab.
  EXPECT_EQ(sign0->count, 7);
  EXPECT_EQ(sign0->caption, "first");
  EXPECT_EQ(sign1->count, 2);
  // The same text "../Slot" must lead each Sign to the Slot of its own instance and not to the
  // other's.
  EXPECT_EQ(sign0->target, scene.Find("Town/Post0/Slot")->GetComponent<Target>());
  EXPECT_EQ(sign1->target, scene.Find("Town/Post1/Slot")->GetComponent<Target>());
  EXPECT_FALSE(scene.Find("Town/Post0/Slot")->ActiveSelf());
  EXPECT_TRUE(scene.Find("Town/Post1/Slot")->ActiveSelf());
}

TEST_F(SceneLoaderTest, FieldsWriteBackWhatTheSceneSays) {
  Scene scene;
  SceneLoader::LoadText(scene, kScene, "test.json");
  const Wired& w = *scene.Find("Controller")->GetComponent<Wired>();
  // What is written back may differ in form from the scene: references lose their leading slash
  // and whole numbers in float fields become 2.0.
  const std::pair<const char*, const char*> written[] = {
      {"count", "-3"},
      {"speed", "2.0"},
      {"price", "1E+15"},
      {"flag", "true"},
      {"caption", "\"hello\""},
      {"offset", "[1.0, 2.0, 3.0]"},
      {"mood", "\"Busy\""},
      {"prices", "[1.0, 2.5]"},
      {"other", "\"Town/Hub\""},
      {"point", "\"Town/Post0/Slot\""},
      {"target", "\"Town/Hub\""},
      {"points", "[\"Town/Hub\", \"Town/Post1/Slot\"]"},
  };
  // Both sides are compared as JSON values and not as text, so the spelling of a number such as
  // 1E+15 does not matter.
  for (const auto& [field, json] : written) EXPECT_EQ(WriteField(w, field), nlohmann::json::parse(json)) << field;
  // A float, like the stored colour, so that both sides carry the same rounded value; 128.0 /
  // 255.0 in double would not compare equal.
  const float half = 128.0f / 255.0f;
  // A colour given as a hex string is written back as four numbers.
  EXPECT_EQ(WriteField(w, "tint"), nlohmann::json::array({1.0f, half, 0.0f, half}));

  const Wired& sign = *scene.Find("Town/Post0/Sign")->GetComponent<Wired>();
  EXPECT_EQ(WriteField(sign, "other"), nullptr) << "no reference is null";
  EXPECT_EQ(WriteField(sign, "points"), nlohmann::json::array());
}

TEST_F(SceneLoaderTest, IntegersOfEachSizeKeepToTheirRange) {
  struct Case {
    const char* field;
    const char* value;
    bool fits;
  };
  // The cases sit on both sides of each limit: for i8, 127 and -128 fit while 128 and -129 do not.
  // The unsigned fields also refuse -1, which a plain cast would turn into the largest value.
  const Case cases[] = {
      {"i8", "127", true},
      {"i8", "-128", true},
      {"i8", "128", false},
      {"i8", "-129", false},
      {"u8", "255", true},
      {"u8", "256", false},
      {"u8", "-1", false},
      {"i16", "-32768", true},
      {"i16", "32768", false},
      {"u16", "65535", true},
      {"u16", "65536", false},
      {"u32", "4294967295", true},
      {"u32", "4294967296", false},
      {"i64", "-9223372036854775808", true},
      {"i64", "9223372036854775807", true},
      {"i64", "9223372036854775808", false},
      {"u64", "18446744073709551615", true},
      {"u64", "-1", false},
      {"list", "[-32768, 32767]", true},
      {"list", "[1, 32768]", false},
  };
  for (const Case& c : cases) {
    // Puts the value in unquoted, so it is read as a number or list: for i8 and 128 the component
    // becomes {"type": "Sized", "i8": 128}.
    const std::string text = std::string(R"({"objects": [{"name": "A", "components": [{"type": "Sized", ")") + c.field +
                             "\": " + c.value + "}]}]}";
    Scene scene;
    try {
      SceneLoader::LoadText(scene, text, "sizes.json");
      // Reached only when nothing was thrown, so a value that should not fit fails here.
      EXPECT_TRUE(c.fits) << "no error for " << c.field << " = " << c.value;
      const Sized& s = *scene.Find("A")->GetComponent<Sized>();
      EXPECT_EQ(WriteField(s, c.field), nlohmann::json::parse(c.value)) << c.field;
      // A write wider than its member would spill into the neighbouring integers, so those not
      // named in the scene must still be 0.
      for (const char* other : {"i8", "u8", "i16", "u16", "u32", "i64", "u64"}) {
        // Made a std::string so that the characters are compared and not the addresses of two
        // literals.
        if (other != std::string(c.field)) {
          EXPECT_EQ(WriteField(s, other), 0) << c.field << " leaves " << other << " alone";
        }
      }
    } catch (const DataError& e) {
      // An error for a value that fits is a failure too, and e.what() then says why the load
      // stopped.
      EXPECT_FALSE(c.fits) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::string("sizes.json: A: Sized.") + c.field), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("integer out of range"), std::string::npos) << e.what();
    }
  }
}

TEST_F(SceneLoaderTest, ReferencesAreInPlaceBeforeTheCreationHooks) {
  Scene scene;
  // With the scene already begun, the hooks run inside LoadText, so the checks below need no Step.
  scene.Begin();
  SceneLoader::LoadText(scene, kScene, "test.json");
  const Wired* w = scene.Find("Controller")->GetComponent<Wired>();
  EXPECT_EQ(w->seenAtAwake, scene.Find("Town/Hub")->GetComponent<Target>());
  EXPECT_EQ(scene.Find("Town/Hub")->GetComponent<Target>()->awakes, 1);
  // The override made this Slot inactive, and its hook has not run: the flag must be in place
  // before the hooks, just as the references are.
  EXPECT_EQ(scene.Find("Town/Post0/Slot")->GetComponent<Target>()->awakes, 0);
}

TEST_F(SceneLoaderTest, BadDataNamesFileObjectAndField) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Each message is a part that the error text must contain: file, path of the object, then
  // component and field. The "prise" case also fixes an order: its object has no Target, yet the
  // unknown field is reported, so field names are checked before references are resolved. A number
  // too large for a double, 1E99999, counts as invalid JSON.
  const Case cases[] = {
      {"{\"objects\": [", "level.json: not valid JSON"},
      {R"({"objects": [{"name": "A", "position": [1E99999, 0, 0]}]})", "level.json: not valid JSON"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "level.json: A: unknown component \"Nope\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "target": ".", "prise": 3}]}]})",
       "level.json: A: Wired.prise: unknown field"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired"}]}]})",
       "level.json: A: Wired.target: missing required field"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Wired", "target": "/Nowhere"}]}]}]})",
       "level.json: A/B: Wired.target: \"/Nowhere\" resolves to nothing"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "target": "."}]}]})",
       "level.json: A: Wired.target: the object at \".\" has no Target"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Target"}, {"type": "Wired", "target": ".", "count": 1.5}]}]})",
       "level.json: A: Wired.count: expected an integer"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Target"}, {"type": "Wired", "target": ".", "speed": "fast"}]}]})",
       "level.json: A: Wired.speed: expected a number, found string"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Target"}, {"type": "Wired", "target": ".", "offset": [1, 2]}]}]})",
       "level.json: A: Wired.offset: expected an array of 3 numbers"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Target"}, {"type": "Wired", "target": ".", "mood": "Sad"}]}]})",
       "level.json: A: Wired.mood: expected one of \"Calm\", \"Busy\""},
      {R"({"objects": [{"name": "A", "chidren": []}]})", "level.json: A: chidren: unknown object key"},
      {R"({"objects": [{"tag": "x"}]})", "level.json: name: every object needs a non-empty name"},
      {R"({"objects": [{"name": "A", "prefab": "Missing"}]})", "no prefab \"Missing\""},
      {R"({"objects": [{"name": "A", "layer": 40}]})", "level.json: A: layer: a layer is 0 to 31"},
  };
  for (const Case& c : cases) {
    Scene scene;
    try {
      SceneLoader::LoadText(scene, c.json, "level.json");
      // Records the failure without leaving the test, so the check for an empty scene and the
      // remaining cases still run.
      ADD_FAILURE() << "no error for: " << c.json;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\n  expected: " << c.message;
    }
    // The roots are looked at after a whole frame, so nothing of the failed load may turn up or
    // linger there either.
    scene.Step(0.02f);
    EXPECT_TRUE(scene.Roots().empty()) << "a failed load leaves nothing behind: " << c.json;
  }
}

// A description held once per level above it made a scene a few thousand objects deep take
// gigabytes; now a scene deeper than any town could be stops at its 257th level.
// A scene past the size limits stops with a message naming the file, and leaves nothing behind.
TEST_F(SceneLoaderTest, ScenesPastTheSizeLimitsStopTheLoadNamingTheFile) {
  // Makes that many sibling objects; the comma comes before each one but the first, so flat(2)
  // holds {"name": "O"},{"name": "O"}. Siblings may share a name.
  const auto flat = [](int objects) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < objects; ++i) text += std::string(i ? "," : "") + R"({"name": "O"})";
    return text + "]}";
  };
  struct Case {
    std::string text;
    const char* message;
  };
  // The first case is one object over the limit. The second has no objects at all but a string of
  // 17 << 20 spaces, 17 MiB, so only the size of the text can stop it, and that before the unknown
  // key "padding" is reported.
  const Case cases[] = {
      {flat(100001), "the scene makes more than 100000 objects"},
      {R"({"objects": [], "padding": ")" + std::string(17u << 20, ' ') + R"("})", "bytes, more than a scene may be"},
  };
  {
    // Exactly 100000 objects still load, which makes the limit inclusive.
    Scene scene;
    SceneLoader::LoadText(scene, flat(100000), "wide.json");
    EXPECT_EQ(scene.Roots().size(), 100000u);
  }
  for (const Case& c : cases) {
    Scene scene;
    try {
      SceneLoader::LoadText(scene, c.text, "big.json");
      ADD_FAILURE() << c.message << ": loaded";
    } catch (const DataError& e) {
      // Searching backwards from position 0 can match only at the very start, so this tests that
      // the message begins with the file name.
      EXPECT_EQ(std::string(e.what()).rfind("big.json", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    scene.Step(0.02f);
    EXPECT_TRUE(scene.Roots().empty());
  }
}

TEST_F(SceneLoaderTest, ObjectsNestedDeeperThanTheLimitStopTheLoadNamingTheFile) {
  // Opens all levels and then closes them: nested(2) is an N whose children hold another N with an
  // empty list.
  const auto nested = [](int levels) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) text += R"({"name": "N", "children": [)";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
  };
  {
    // The deepest scene allowed: 256 levels under a single root.
    Scene scene;
    SceneLoader::LoadText(scene, nested(256), "deep.json");
    EXPECT_EQ(scene.Roots().size(), 1u);
  }
  // 257 is the first depth refused. 20000 shows that far deeper text also ends in the error and
  // does not exhaust the call stack first.
  for (int levels : {257, 20000}) {
    Scene scene;
    try {
      SceneLoader::LoadText(scene, nested(levels), "deep.json");
      ADD_FAILURE() << levels << " levels loaded";
    } catch (const DataError& e) {
      // The path repeats N for the levels passed, so only its beginning is compared.
      EXPECT_NE(std::string(e.what()).find("deep.json: N/N/N"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("objects nest more than 256 deep"), std::string::npos) << e.what();
    }
    scene.Step(0.02f);
    EXPECT_TRUE(scene.Roots().empty());
  }
}

TEST_F(SceneLoaderTest, MissingSceneFileIsAnError) {
  Scene scene;
  // A file that is not there gives the same exception type as bad content, so a caller needs one
  // handler for both.
  EXPECT_THROW(SceneLoader::LoadFile(scene, "scenes/DoesNotExist.json"), DataError);
}

}  // namespace

namespace {

TEST(SceneAssets, MaterialsAndMeshesByNameSharedUntilCopied) {
  // Must come before the load: MeshFilter and MeshRenderer would otherwise be unknown component
  // types. This test is outside the fixture and gets nothing from its setup.
  engine::RegisterRenderComponents();
  engine::Scene scene;
  SceneLoader::LoadText(scene, R"({
    "materials": {"Roof": {"color": "#FF0000", "shininess": 0.5}},
    "meshes": {"House": {"submeshes": [[{"shape": "box", "scale": [2, 1, 2]}], [{"shape": "wedge", "position": [0, 1, 0]}]]}},
    "objects": [
      {"name": "A", "components": [{"type": "MeshFilter", "mesh": "House"}, {"type": "MeshRenderer", "materials": ["Roof", "Roof"]}]},
      {"name": "B", "components": [{"type": "MeshFilter", "mesh": "cylinder"}, {"type": "MeshRenderer", "materials": ["Roof"]}]}
    ]})", "assets.json");
  const auto& a = *scene.Find("A")->GetComponent<engine::MeshRenderer>();
  const auto& b = *scene.Find("B")->GetComponent<engine::MeshRenderer>();
  // Both renderers name "Roof" and must hold the same material, so a change through one would show
  // in the other.
  EXPECT_EQ(a.materials[0], b.materials[0]) << "shared";
  // Six hex digits leave out the alpha, which is then 1.
  EXPECT_EQ(a.materials[0]->color, glm::vec4(1, 0, 0, 1));
  const engine::MaterialRef copy = a.materials[0]->Copy();
  copy->color = glm::vec4(0, 1, 0, 1);
  EXPECT_EQ(b.materials[0]->color, glm::vec4(1, 0, 0, 1)) << "a copy is independent";
  // "submeshes" is a list of lists: House has a box in the first and a wedge in the second, so the
  // wedge is at [1][0].
  const auto& mesh = *scene.Find("A")->GetComponent<engine::MeshFilter>()->mesh;
  ASSERT_EQ(mesh.submeshes.size(), 2u);
  EXPECT_EQ(mesh.submeshes[1][0].shape, engine::Shape::Wedge);
  // "cylinder" is not among the scene's own meshes, yet resolves to a mesh with a cylinder as its
  // first part.
  EXPECT_EQ(scene.Find("B")->GetComponent<engine::MeshFilter>()->mesh->submeshes[0][0].shape, engine::Shape::Cylinder);
  // Assets are written back by the name the scene used, not by their contents.
  EXPECT_EQ(WriteField(a, "materials"), nlohmann::json::parse(R"(["Roof", "Roof"])"));
  EXPECT_EQ(WriteField(*scene.Find("A")->GetComponent<engine::MeshFilter>(), "mesh"), "House");
  EXPECT_EQ(WriteField(*scene.Find("B")->GetComponent<engine::MeshFilter>(), "mesh"), "cylinder");

  // A scene of its own, with no materials defined, so "Nope" cannot be found and the error has to
  // name component and field.
  engine::Scene bad;
  try {
    SceneLoader::LoadText(bad, R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "materials": ["Nope"]}]}]})",
                          "assets.json");
    ADD_FAILURE();
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("assets.json: A: MeshRenderer.materials: no material \"Nope\""), std::string::npos)
        << e.what();
  }
}

}  // namespace
