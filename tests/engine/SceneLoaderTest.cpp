/*
 * Loads small scenes from JSON text and checks the objects, field values, references, prefab
 * instances, materials and meshes that result, along with the errors for bad data. Component types
 * must be registered by name before a load, and a type such as Wired lists its loadable fields in
 * Describe. References are written as object paths and become pointers before the creation hooks
 * run. Bad data throws a DataError whose text tells where it lies, and the scene is then left
 * empty.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneLoader.h"

namespace {

using engine::DataError;
using engine::Scene;
using engine::SceneLoader;

enum class Mood { Calm, Busy };

}  // namespace

// A specialisation has to stand in a namespace that encloses engine, so the unnamed namespace is
// closed around it. It must also come before Describe, which uses Mood as a field type.
template <>
struct engine::EnumNames<Mood> {
  static const std::vector<std::pair<Mood, const char*>>& Get() {
    static const std::vector<std::pair<Mood, const char*>> names = {{Mood::Calm, "Calm"}, {Mood::Busy, "Busy"}};
    return names;
  }
};

namespace {

// Serves as the object of typed references and counts its Awake calls, so a test can tell whether
// the creation hooks ran.
class Target : public engine::Component {
 public:
  int awakes = 0;

 protected:
  void Awake() override { ++awakes; }
};

// Covers the kinds of field the tests load. The defaults differ from the values that kScene gives
// the Controller, so a field the loader skipped would show up in the checks.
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
  Target* seenAtAwake = nullptr;

  // Optional applies to the field named just before it, so other and point may be absent while
  // target is required. Plain values and the points list need no such mark: the Sign in kScene
  // leaves most of them out and still loads.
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
  // Copies the pointer at the moment of the hook, since looking at target after the load could not
  // tell when it was set.
  void Awake() override { seenAtAwake = target; }
};

class SceneLoaderTest : public ::testing::Test {
 protected:
  // The registry is global, so registering once for the whole suite is enough, and it happens
  // before the first load.
  static void SetUpTestSuite() {
    engine::ComponentRegistry::Global().Register<Target>("Target");
    engine::ComponentRegistry::Global().Register<Wired>("Wired");
  }
};

// Paths with a leading slash start at the scene's roots, while "../Slot" starts at the object that
// holds the component. The Post prefab is placed twice, once with overrides and once without, so
// an override that leaked into the prefab or the other instance would show.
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
  engine::WorldObject* hub = scene.Find("Town/Hub");
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->GetTransform().LocalPosition(), glm::vec3(1, 2, 3));
  EXPECT_NEAR(hub->GetTransform().Forward().x, 1.0f, 1e-5f);
  EXPECT_EQ(hub->GetTransform().LocalScale(), glm::vec3(2));

  const Wired* w = scene.Find("Controller")->GetComponent<Wired>();
  EXPECT_EQ(w->count, -3);
  EXPECT_EQ(w->speed, 2.0f);
  EXPECT_EQ(w->price, 1e15);
  EXPECT_TRUE(w->flag);
  EXPECT_EQ(w->caption, "hello");
  EXPECT_EQ(w->offset, glm::vec3(1, 2, 3));
  // The digits of #FF800080 are read as red, green, blue, alpha, so green and alpha are both 0x80
  // = 128.
  EXPECT_NEAR(w->tint.y, 128.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(w->tint.w, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(w->mood, Mood::Busy);
  EXPECT_EQ(w->prices, (std::vector<float>{1.0f, 2.5f}));
  EXPECT_EQ(w->other, hub);
  EXPECT_EQ(w->target, hub->GetComponent<Target>());
  ASSERT_EQ(w->points.size(), 2u);
  EXPECT_EQ(w->points[1], &scene.Find("Town/Post1/Slot")->GetTransform());

  // Prefab instances: their own relative references, the overrides only where given.
  const engine::WorldObject* post0 = scene.Find("Town/Post0");
  EXPECT_EQ(post0->Tag(), "Postbox");
  EXPECT_EQ(post0->Layer(), 3);
  EXPECT_EQ(post0->GetTransform().LocalPosition(), glm::vec3(5, 0, 0));
  const Wired* sign0 = scene.Find("Town/Post0/Sign")->GetComponent<Wired>();
  const Wired* sign1 = scene.Find("Town/Post1/Sign")->GetComponent<Wired>();
  EXPECT_EQ(sign0->count, 7);
  EXPECT_EQ(sign0->caption, "first");
  // The override raised the count to 7 in Post0 alone; the prefab's own 2 still holds here.
  EXPECT_EQ(sign1->count, 2);
  EXPECT_EQ(sign0->target, scene.Find("Town/Post0/Slot")->GetComponent<Target>());
  EXPECT_EQ(sign1->target, scene.Find("Town/Post1/Slot")->GetComponent<Target>());
  EXPECT_FALSE(scene.Find("Town/Post0/Slot")->ActiveSelf());
  EXPECT_TRUE(scene.Find("Town/Post1/Slot")->ActiveSelf());
}

TEST_F(SceneLoaderTest, ReferencesAreInPlaceBeforeTheCreationHooks) {
  Scene scene;
  // Begin comes first so that the load itself runs the creation hooks.
  scene.Begin();
  SceneLoader::LoadText(scene, kScene, "test.json");
  const Wired* w = scene.Find("Controller")->GetComponent<Wired>();
  EXPECT_EQ(w->seenAtAwake, scene.Find("Town/Hub")->GetComponent<Target>());
  EXPECT_EQ(scene.Find("Town/Hub")->GetComponent<Target>()->awakes, 1);
  // The override made this Slot inactive before the hooks could run, so its Awake was not called.
  EXPECT_EQ(scene.Find("Town/Post0/Slot")->GetComponent<Target>()->awakes, 0);
}

TEST_F(SceneLoaderTest, BadDataNamesFileObjectAndField) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Where a plain field's value is at fault, a Target component comes first so that "target": "."
  // resolves and cannot raise the error. The unknown field prise is reported although its object
  // has no Target, so field names are checked before that reference. A number too large for a
  // double counts as invalid JSON.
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
      ADD_FAILURE() << "no error for: " << c.json;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\n  expected: " << c.message;
    }
    // One frame passes before the roots are read, so the check asks nothing of the scene directly
    // after the throw.
    scene.Step(0.02f);
    EXPECT_TRUE(scene.Roots().empty()) << "a failed load leaves nothing behind: " << c.json;
  }
}

TEST_F(SceneLoaderTest, MissingSceneFileIsAnError) {
  Scene scene;
  EXPECT_THROW(SceneLoader::LoadFile(scene, "scenes/DoesNotExist.json"), DataError);
}

}  // namespace

namespace {

TEST(SceneAssets, MaterialsAndMeshesByNameSharedUntilCopied) {
  // This test has no fixture, so it registers the types its scene names, MeshFilter and
  // MeshRenderer, before loading.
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
  EXPECT_EQ(a.materials[0], b.materials[0]) << "shared";
  // Six digits give no alpha, which then is 1.
  EXPECT_EQ(a.materials[0]->color, glm::vec4(1, 0, 0, 1));
  const engine::MaterialRef copy = a.materials[0]->Copy();
  copy->color = glm::vec4(0, 1, 0, 1);
  EXPECT_EQ(b.materials[0]->color, glm::vec4(1, 0, 0, 1)) << "a copy is independent";
  const auto& mesh = *scene.Find("A")->GetComponent<engine::MeshFilter>()->mesh;
  ASSERT_EQ(mesh.submeshes.size(), 2u);
  EXPECT_EQ(mesh.submeshes[1][0].shape, engine::Shape::Wedge);
  // B names a shape that has no entry under meshes, and still gets a mesh whose first part is that
  // shape.
  EXPECT_EQ(scene.Find("B")->GetComponent<engine::MeshFilter>()->mesh->submeshes[0][0].shape, engine::Shape::Cylinder);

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
