/*
 * Builds small scenes, runs them through InterfaceBuilder and compares the vertices, indices and
 * counters of the resulting InterfaceMesh with values worked out by hand. Ui prepares a scene with
 * one canvas for AddCanvases, and World prepares one with a camera for AddWorldLabels; both take
 * their sprites and font from the same shared atlas and font. A scene has to have begun before it
 * is built, so the helpers begin it on first use. The last three tests keep one builder across a
 * change to the scene and expect the same mesh as a new builder makes.
 */
#include "platform/gles3/InterfaceBuilder.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/gles3/InterfaceMesh.h"
#include "platform/gles3/Raster.h"
#include "platform/gles3/SpriteAtlas.h"
#include "FakeFont.h"

namespace {

using platform::gles3::InterfaceMesh;
using platform::gles3::InterfaceVertex;

/// Two sprites: "box", 32 pixels sliced 8 all round; "dot", 16 pixels, simple.
const platform::gles3::SpriteAtlas& Sprites() {
  // Built on the first call and kept for the whole run, so the tests share one atlas and the
  // references handed to builders stay valid.
  static const platform::gles3::SpriteAtlas atlas = [] {
    platform::gles3::SpriteRecipe box;
    box.name = "box";
    box.size = {32, 32};
    box.border = glm::vec4(8.0f);
    box.paint = [](platform::gles3::Raster& r) { r.Fill(platform::gles3::Shape::Box({1, 1}, {31, 31}, 6), glm::vec4(1)); };
    platform::gles3::SpriteRecipe dot;
    dot.name = "dot";
    // Twice as wide as tall, which the preserveAspect cases count on. No border is set, so it
    // draws as one quad where "box" draws as nine.
    dot.size = {16, 8};
    dot.paint = [](platform::gles3::Raster& r) { r.Fill(platform::gles3::Shape::Circle({8, 4}, 3), glm::vec4(1)); };
    return platform::gles3::SpriteAtlas::Build({box, dot}, 128);
  }();
  return atlas;
}

const platform::gles3::Font& Mono() {
  // Static because builders are given its address: the font has to outlive each of them.
  static const platform::gles3::Font font = testing_gles3::MonospaceFont();
  return font;
}

/// A 540 x 960 screen with an overlay canvas scaled from 1080 x 1920 (half a pixel per unit).
class Ui {
 public:
  Ui() {
    // The centre of this screen, (270, 480), is the origin that the expected positions below are
    // worked out from.
    scene.GetScreen() = {540, 960};
    canvas = &MakeCanvas("Canvas", 0);
  }

  // Makes a canvas on an object without a parent. A lower `order` draws earlier, so a negative one
  // goes behind the "Canvas" made by the constructor at 0.
  engine::WorldObject& MakeCanvas(const char* name, int order) {
    engine::WorldObject& o = scene.CreateObject(name);
    o.AddComponent<engine::RectTransform>();
    o.AddComponent<engine::Canvas>().sortingOrder = order;
    return o;
  }

  /// An element centred on its parent's centre, `offset` canvas units away.
  engine::WorldObject& Element(const char* name, engine::WorldObject& parent, glm::vec2 size, glm::vec2 offset = {0, 0}) {
    engine::WorldObject& o = scene.CreateObject(name, &parent);
    auto& rect = o.AddComponent<engine::RectTransform>();
    rect.sizeDelta = size;
    rect.anchoredPosition = offset;
    return o;
  }

  engine::Image& ImageOn(engine::WorldObject& o, glm::vec4 colour, const char* sprite = "") {
    auto& image = o.AddComponent<engine::Image>();
    image.color = colour;
    image.sprite = sprite;
    return image;
  }

  // Begins the scene unless the test already has, then builds with a new builder into a new mesh.
  // Nothing carries over from an earlier call, which is why the kept-builder tests can use the
  // result as their reference.
  InterfaceMesh Canvases() {
    if (!scene.HasBegun()) scene.Begin();
    InterfaceMesh mesh;
    platform::gles3::InterfaceBuilder(Sprites(), &Mono()).AddCanvases(scene, mesh);
    return mesh;
  }

  engine::Scene scene;
  // Points at an object of `scene`, so it must not be followed once that object has been
  // destroyed.
  engine::WorldObject* canvas = nullptr;
};

// Counts four vertices to a quad. It holds for plain, sliced and text quads but not for a radial
// fill, which comes as separate triangles.
std::size_t Quads(const InterfaceMesh& m) { return m.Vertices().size() / 4; }
// Reads the first of the quad's four vertices; `quad` must be below Quads(m).
glm::vec4 QuadColour(const InterfaceMesh& m, std::size_t quad) { return m.Vertices()[quad * 4].color; }

glm::vec2 Min(const InterfaceMesh& m) {
  // Starts beyond any coordinate used here, so the first vertex replaces it; an empty mesh gives
  // the start value back. Depth is dropped, only x and y are compared.
  glm::vec2 lo(1e9f);
  for (const InterfaceVertex& v : m.Vertices()) lo = glm::min(lo, glm::vec2(v.position));
  return lo;
}
glm::vec2 Max(const InterfaceMesh& m) {
  glm::vec2 hi(-1e9f);
  for (const InterfaceVertex& v : m.Vertices()) hi = glm::max(hi, glm::vec2(v.position));
  return hi;
}

// Opaque, so multiplying by alpha leaves them unchanged and they can be compared directly with the
// vertex colours.
const glm::vec4 kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1), kGrey(0.5f, 0.5f, 0.5f, 1);

TEST(InterfaceBuilder, AnImageCoversItsRectangleInScreenPixels) {
  Ui ui;
  // At half a pixel per unit the offset (100, 50) moves the centre from (270, 480) to (320, 505),
  // and the size becomes 100 x 50 pixels: 270 to 370 across, 480 to 530 up.
  ui.ImageOn(ui.Element("Panel", *ui.canvas, {200, 100}, {100, 50}), kRed);
  const InterfaceMesh m = ui.Canvases();
  ASSERT_EQ(Quads(m), 1u);
  EXPECT_EQ(Min(m), glm::vec2(270, 480));
  EXPECT_EQ(Max(m), glm::vec2(370, 530));
  // Two triangles sharing the quad's four vertices.
  EXPECT_EQ(m.Indices().size(), 6u);
  EXPECT_EQ(m.images, 1);
}

TEST(InterfaceBuilder, RotationAndScaleGoThroughTheWorldMatrix) {
  Ui ui;
  engine::WorldObject& e = ui.Element("Panel", *ui.canvas, {200, 100});
  // Set on the transform and not on the rectangle, so the expected size appears only if the
  // builder applies the object's whole matrix.
  e.GetTransform().SetLocalEulerAngles({0, 0, 90});
  e.GetTransform().SetLocalScale({2, 2, 1});
  ui.ImageOn(e, kRed);
  const InterfaceMesh m = ui.Canvases();
  // 200 x 100 units at half a pixel each, doubled and turned a quarter: 100 wide, 200 tall.
  EXPECT_NEAR(Max(m).x - Min(m).x, 100.0f, 1e-3f);
  // Compared with a tolerance, since the sine and cosine of a quarter turn are not exact in
  // floating point.
  EXPECT_NEAR(Max(m).y - Min(m).y, 200.0f, 1e-3f);
  // The element turns and grows about its own centre, so the middle stays at half of the 540-pixel
  // width.
  EXPECT_NEAR((Max(m).x + Min(m).x) * 0.5f, 270.0f, 1e-3f);
}

TEST(InterfaceBuilder, DrawsDepthFirstInSiblingOrderAndCanvasesByOrder) {
  Ui ui;
  // Made before "Back" but drawn last: the canvases go by sortingOrder, here -1, 0, 2, and not by
  // when they were created.
  engine::WorldObject& front = ui.MakeCanvas("Front", 2);
  ui.ImageOn(ui.Element("F", front, {10, 10}), kGrey);
  engine::WorldObject& a = ui.Element("A", *ui.canvas, {100, 100});
  ui.ImageOn(a, kRed);
  engine::WorldObject& b = ui.Element("B", a, {50, 50});
  ui.ImageOn(b, kGreen);
  ui.ImageOn(ui.Element("D", b, {10, 10}), kBlue);
  // C is a sibling of B, and D is B's child. Depth first gives A, B, D, C, so blue comes before
  // yellow; going level by level would swap these two.
  ui.ImageOn(ui.Element("C", a, {20, 20}), glm::vec4(1, 1, 0, 1));
  engine::WorldObject& back = ui.MakeCanvas("Back", -1);
  ui.ImageOn(ui.Element("K", back, {10, 10}), glm::vec4(0, 1, 1, 1));
  const InterfaceMesh m = ui.Canvases();
  // Back's cyan, then the four elements under the canvas of order 0, then Front's grey.
  const glm::vec4 expected[] = {glm::vec4(0, 1, 1, 1), kRed, kGreen, kBlue, glm::vec4(1, 1, 0, 1), kGrey};
  ASSERT_EQ(Quads(m), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(QuadColour(m, i), expected[i]) << "quad " << i;
}

TEST(InterfaceBuilder, SkipsInactiveObjectsDisabledComponentsAndInvisibleImages) {
  Ui ui;
  engine::WorldObject& hidden = ui.Element("Hidden", *ui.canvas, {10, 10});
  ui.ImageOn(hidden, kRed);
  ui.ImageOn(ui.Element("Child", hidden, {10, 10}), kRed);
  // Switches off the child's image as well, although the child itself was never made inactive.
  hidden.SetActive(false);
  ui.ImageOn(ui.Element("Off", *ui.canvas, {10, 10}), kRed).SetEnabled(false);
  // White with alpha 0: nothing of it would be seen, so no quad is made.
  ui.ImageOn(ui.Element("Clear", *ui.canvas, {10, 10}), glm::vec4(1, 1, 1, 0));
  // A rectangle without width has no area and is left out too.
  ui.ImageOn(ui.Element("Flat", *ui.canvas, {0, 10}), kRed);
  // The one image that should survive. Its colour differs from the skipped red ones, so the check
  // below tells which quad was kept and not just that one was.
  ui.ImageOn(ui.Element("Shown", *ui.canvas, {10, 10}), kGreen);
  engine::WorldObject& off = ui.MakeCanvas("OffCanvas", 5);
  ui.ImageOn(ui.Element("X", off, {10, 10}), kRed);
  // Disables the component and leaves its object active; the elements below the canvas must still
  // disappear.
  off.GetComponent<engine::Canvas>()->SetEnabled(false);
  const InterfaceMesh m = ui.Canvases();
  ASSERT_EQ(Quads(m), 1u);
  EXPECT_EQ(QuadColour(m, 0), kGreen);
}

TEST(InterfaceBuilder, ANestedCanvasDrawsInItsOwnTurn) {
  Ui ui;
  engine::WorldObject& outer = ui.Element("Outer", *ui.canvas, {100, 100});
  ui.ImageOn(outer, kRed);
  engine::WorldObject& inner = ui.scene.CreateObject("Inner", &outer);
  inner.AddComponent<engine::RectTransform>();
  // Lower than the outer canvas's 0, so the inner content comes first even though its object sits
  // deeper in the tree.
  inner.AddComponent<engine::Canvas>().sortingOrder = -5;
  ui.ImageOn(ui.Element("InInner", inner, {10, 10}), kBlue);
  ui.ImageOn(ui.Element("After", *ui.canvas, {10, 10}), kGreen);
  const InterfaceMesh m = ui.Canvases();
  // Three and not four: the walk through the outer canvas stops at the nested one, so its blue
  // image is not drawn a second time.
  ASSERT_EQ(Quads(m), 3u);
  EXPECT_EQ(QuadColour(m, 0), kBlue);
  EXPECT_EQ(QuadColour(m, 1), kRed);
  EXPECT_EQ(QuadColour(m, 2), kGreen);
}

TEST(InterfaceBuilder, SpritesSliceStretchOrKeepTheirAspect) {
  struct Case {
    const char* sprite;
    bool preserveAspect;
    // Nine for a sliced sprite, one for a simple sprite or for a name the atlas does not know.
    std::size_t quads;
    glm::vec2 size;  // of the drawn area, pixels
  };
  const Case cases[] = {
      {"box", false, 9, {100, 50}},
      {"dot", false, 1, {100, 50}},
      {"dot", true, 1, {100, 50}},    // a 2:1 sprite fits a 2:1 rectangle exactly
      {"unknown", false, 1, {100, 50}},
      {"", false, 1, {100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sprite);
    Ui ui;
    // 200 x 100 units are 100 x 50 pixels on this screen. A new Ui for each case keeps the earlier
    // images out of the mesh.
    ui.ImageOn(ui.Element("I", *ui.canvas, {200, 100}), kRed, c.sprite).preserveAspect = c.preserveAspect;
    const InterfaceMesh m = ui.Canvases();
    EXPECT_EQ(Quads(m), c.quads);
    // Slicing changes how many quads there are but not the area they cover together.
    EXPECT_EQ(Max(m) - Min(m), c.size);
    // A name that is not in the atlas falls back to its white patch, so the image shows as plain
    // colour. Vertices 0 and 2 are opposite corners of the quad and carry the two ends of the
    // patch.
    if (Sprites().Find(c.sprite) == nullptr) {
      EXPECT_EQ(m.Vertices()[0].uv, Sprites().White().uvMin);
      EXPECT_EQ(m.Vertices()[2].uv, Sprites().White().uvMax);
    }
  }
  // In the table the 2:1 sprite fits its rectangle, so keeping the aspect changes nothing. Here
  // the rectangle is square, 50 x 50 pixels, and the height has to shrink to 25.
  Ui tall;
  tall.ImageOn(tall.Element("I", *tall.canvas, {100, 100}), kRed, "dot").preserveAspect = true;
  const InterfaceMesh m = tall.Canvases();
  EXPECT_EQ(Max(m) - Min(m), glm::vec2(50, 25));
}

TEST(InterfaceBuilder, ARadialFillDrawsItsShareAsTriangles) {
  Ui ui;
  ui.ImageOn(ui.Element("I", *ui.canvas, {100, 100}), kRed, "dot").fillAmount = 0.25f;
  const InterfaceMesh m = ui.Canvases();
  EXPECT_EQ(m.Indices().size(), 6u);  // two triangles: to the corner, then to three o'clock
  // As many vertices as indices: the triangles of a fan do not share corners, unlike those of a
  // quad.
  ASSERT_EQ(m.Vertices().size(), 6u);
  // A quarter swept clockwise from twelve o'clock stays right of the centre at x = 270; the small
  // slack is for rounding.
  for (const InterfaceVertex& v : m.Vertices()) EXPECT_GE(v.position.x, 270.0f - 1e-3f);
}

TEST(InterfaceBuilder, LabelsBecomeTextQuadsWithTheirOutlineInAtlasPixels) {
  Ui ui;
  engine::WorldObject& e = ui.Element("Money", *ui.canvas, {300, 100});
  auto& label = e.AddComponent<engine::Label>();
  // The space takes up width but makes no quad, so this label gives two glyphs.
  label.text = "1 2";
  label.fontSize = 32.0f;
  label.outlineWidth = 4.0f;
  label.outlineColor = glm::vec4(0, 0, 1, 0.5f);
  label.color = glm::vec4(1, 1, 1, 1);
  engine::WorldObject& plain = ui.Element("Plain", *ui.canvas, {300, 100});
  auto& second = plain.AddComponent<engine::Label>();
  second.text = "3";
  // The regular face uses the same font and differs by the params.z checked at the end.
  second.bold = false;
  // A label without text adds no quad and is not counted in `labels`.
  ui.Element("Empty", *ui.canvas, {300, 100}).AddComponent<engine::Label>();
  const InterfaceMesh m = ui.Canvases();
  ASSERT_EQ(Quads(m), 3u);
  EXPECT_EQ(m.labels, 2);
  EXPECT_EQ(m.glyphs, 3);
  const InterfaceVertex& v = m.Vertices()[0];
  EXPECT_EQ(v.params.x, 1.0f);
  // The outline is 4 / 32, an eighth of a line, and is converted to distance-field pixels through
  // the font's pixels per line. The result therefore depends on the ratio of outline to font size
  // and not on the screen.
  EXPECT_FLOAT_EQ(v.params.y, 4.0f * Mono().SdfPixelsPerLine() / 32.0f);
  EXPECT_EQ(v.outlineColor, glm::vec4(0, 0, 0.5f, 0.5f));  // premultiplied
  // "1 2" at 32 units a line is 48 units wide: 24 pixels, centred on the screen.
  EXPECT_FLOAT_EQ(Min(m).x, 270.0f - 12.0f);
  // The third quad, after the two of "1 2", starts at vertex 8 and belongs to the plain label.
  const InterfaceVertex& regular = m.Vertices()[8];
  EXPECT_EQ(regular.outlineColor, glm::vec4(0.0f));
  EXPECT_EQ(regular.params.y, 0.0f);
  EXPECT_LT(regular.params.z, 0.0f);  // drawn thinner than the bold face
}

TEST(InterfaceBuilder, AButtonTintDarkensItsGraphic) {
  Ui ui;
  engine::Image& image = ui.ImageOn(ui.Element("B", *ui.canvas, {10, 10}), glm::vec4(1, 1, 1, 1));
  image.SetTint(glm::vec4(0.5f, 0.5f, 0.5f, 0.5f));
  const InterfaceMesh m = ui.Canvases();
  // The tint multiplies the colour, alpha included, giving 0.5 in each channel; multiplying by
  // that alpha then brings red, green and blue to 0.25.
  EXPECT_EQ(QuadColour(m, 0), glm::vec4(0.25f, 0.25f, 0.25f, 0.5f));
}

TEST(InterfaceBuilder, WithoutAFontLabelsAreSkipped) {
  Ui ui;
  ui.Element("L", *ui.canvas, {100, 100}).AddComponent<engine::Label>().text = "hi";
  // Begun by hand because Ui::Canvases passes a font to its builder, and this test needs one
  // without.
  ui.scene.Begin();
  InterfaceMesh mesh;
  platform::gles3::InterfaceBuilder(Sprites(), nullptr).AddCanvases(ui.scene, mesh);
  EXPECT_TRUE(mesh.Empty());
}

// Fixture for labels placed in the world: each test gets a new scene whose camera stays at its
// default place, looking along +z, unless the test turns it.
class World : public ::testing::Test {
 protected:
  World() {
    scene.GetScreen() = {540, 960};
    camera = &scene.CreateObject("Camera").AddComponent<engine::Camera>();
  }

  // Makes a label on an object without a RectTransform, which is what marks it as a world label.
  // The text also serves as the object's name. At a font size of 1.2 a glyph is 0.6 units wide.
  engine::Label& LabelAt(glm::vec3 position, const char* text) {
    engine::WorldObject& o = scene.CreateObject(text);
    o.GetTransform().SetPosition(position);
    auto& label = o.AddComponent<engine::Label>();
    label.text = text;
    label.fontSize = 1.2f;
    return label;
  }

  // Begins the scene on the first call, so labels have to be added before it.
  InterfaceMesh Build() {
    if (!scene.HasBegun()) scene.Begin();
    InterfaceMesh mesh;
    platform::gles3::InterfaceBuilder(Sprites(), &Mono()).AddWorldLabels(scene, *camera, mesh);
    return mesh;
  }

  engine::Scene scene;
  engine::Camera* camera = nullptr;
};

TEST_F(World, LabelsFaceTheCameraAtTheirPosition) {
  LabelAt({1, 2, 10}, "23");
  const InterfaceMesh m = Build();
  ASSERT_EQ(Quads(m), 2u);
  // The camera looks straight along z, so a label facing it is flat and its vertices share one
  // depth.
  for (const InterfaceVertex& v : m.Vertices()) EXPECT_FLOAT_EQ(v.position.z, 10.0f);
  // Two glyphs of 0.6 world units, centred on x = 1.
  EXPECT_NEAR(Min(m).x, 0.4f, 1e-5f);
  EXPECT_NEAR(Max(m).x, 1.6f, 1e-5f);
}

TEST_F(World, TheCameraTurnsTheBillboardAndTheScaleSizesIt) {
  camera->GetTransform().SetEulerAngles({0, 90, 0});  // looking along +x: its right is -z
  engine::Label& label = LabelAt({10, 0, 0}, "23");
  // Two glyphs of 0.6 make 1.2 units, doubled to the 2.4 expected below. The width shows up along
  // z because the camera's right is.
  label.GetTransform().SetLocalScale({2, 2, 2});
  const InterfaceMesh m = Build();
  ASSERT_EQ(Quads(m), 2u);
  float zMin = 1e9f, zMax = -1e9f;
  for (const InterfaceVertex& v : m.Vertices()) {
    // Facing a camera that looks along +x, the label lies in the plane x = 10.
    EXPECT_NEAR(v.position.x, 10.0f, 1e-4f);
    zMin = std::min(zMin, v.position.z);
    zMax = std::max(zMax, v.position.z);
  }
  EXPECT_NEAR(zMax - zMin, 2.4f, 1e-4f);
}

TEST_F(World, HiddenBehindTheCameraAndFarthestFirst) {
  LabelAt({0, 0, -5}, "behind");
  // In front of the camera, yet so close that it is left out like the one behind.
  LabelAt({0, 0, 0.1f}, "too near");
  LabelAt({0, 0, 5}, "1");
  LabelAt({0, 0, 20}, "22");
  // The RectTransform makes this label part of the interface, so AddWorldLabels passes over it
  // even with no canvas above.
  engine::WorldObject& onCanvas = scene.CreateObject("OnCanvas");
  onCanvas.AddComponent<engine::RectTransform>();
  onCanvas.AddComponent<engine::Label>().text = "rect";
  const InterfaceMesh m = Build();
  // Two glyphs of "22" and one of "1". The farther label comes first, so its quads take vertices 0
  // to 7 and the near one starts at vertex 8.
  ASSERT_EQ(Quads(m), 3u);
  EXPECT_EQ(m.labels, 2);
  EXPECT_FLOAT_EQ(m.Vertices()[0].position.z, 20.0f);
  EXPECT_FLOAT_EQ(m.Vertices()[8].position.z, 5.0f);
}

}  // namespace

TEST(InterfaceBuilder, AKeptBuilderLaysOutAgainWhatChangedAndDrawsAsANewOneWould) {
  struct Case {
    const char* name;
    // Changes the scene between the two builds. The lambdas capture nothing, so they convert to
    // plain function pointers.
    void (*change)(engine::Label&, engine::RectTransform&);
  };
  const Case cases[] = {
      {"nothing", [](engine::Label&, engine::RectTransform&) {}},
      {"the text", [](engine::Label& l, engine::RectTransform&) { l.text = "4 5 6"; }},
      {"the font size", [](engine::Label& l, engine::RectTransform&) { l.fontSize = 20.0f; }},
      {"the rectangle, which the text no longer fits",
       [](engine::Label&, engine::RectTransform& r) { r.sizeDelta = {40, 100}; }},
      {"the alignment", [](engine::Label& l, engine::RectTransform&) { l.alignment = engine::TextAlignment::Left; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui ui;
    engine::WorldObject& e = ui.Element("Money", *ui.canvas, {300, 100});
    auto& label = e.AddComponent<engine::Label>();
    label.text = "1 2";
    label.fontSize = 32.0f;
    ui.scene.Begin();
    platform::gles3::InterfaceBuilder kept(Sprites(), &Mono());
    InterfaceMesh first;
    // Gives the kept builder a first layout to remember; without this call the second build would
    // be no different from a new builder's.
    kept.AddCanvases(ui.scene, first);
    c.change(label, *e.GetComponent<engine::RectTransform>());
    InterfaceMesh again;
    kept.AddCanvases(ui.scene, again);
    // Made from the same changed scene, so a difference can only come from what the kept builder
    // remembered.
    const InterfaceMesh fresh = ui.Canvases();
    // Stops the case here on a mismatch, since the loop indexes both meshes. "4 5 6" shows it at
    // work: three glyphs, 12 vertices, where "1 2" had 8.
    ASSERT_EQ(again.Vertices().size(), fresh.Vertices().size());
    for (std::size_t i = 0; i < fresh.Vertices().size(); ++i) {
      EXPECT_EQ(again.Vertices()[i].position, fresh.Vertices()[i].position) << i;
      EXPECT_EQ(again.Vertices()[i].uv, fresh.Vertices()[i].uv) << i;
    }
  }
}

TEST(InterfaceBuilder, AKeptBuilderFindsCanvasesThatComeGoOrChangeOrder) {
  struct Case {
    const char* name;
    void (*change)(Ui&);
  };
  const Case cases[] = {
      {"a canvas made later", [](Ui& ui) { ui.ImageOn(ui.Element("Late", ui.MakeCanvas("Second", 1), {20, 20}), kGreen); }},
      {"a canvas added to an object already there",
       [](Ui& ui) { ui.scene.Find("Holder")->AddComponent<engine::Canvas>().sortingOrder = -1; }},
      {"the first canvas switched off", [](Ui& ui) { ui.canvas->SetActive(false); }},
      {"the first canvas destroyed", [](Ui& ui) { ui.scene.Destroy(*ui.canvas); }},
      {"the first canvas drawn last", [](Ui& ui) { ui.canvas->GetComponent<engine::Canvas>()->sortingOrder = 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui ui;
    ui.ImageOn(ui.Element("Red", *ui.canvas, {40, 40}), kRed);
    // Has no canvas to begin with; the second case finds it by name and gives it one of order -1,
    // which brings its blue child in before the others.
    engine::WorldObject& holder = ui.scene.CreateObject("Holder");
    holder.AddComponent<engine::RectTransform>();
    ui.ImageOn(ui.Element("Blue", holder, {30, 30}), kBlue);
    ui.ImageOn(ui.Element("Grey", ui.MakeCanvas("Other", 2), {10, 10}), kGrey);
    ui.scene.Begin();
    platform::gles3::InterfaceBuilder kept(Sprites(), &Mono());
    InterfaceMesh first;
    kept.AddCanvases(ui.scene, first);
    // May destroy the object behind ui.canvas; nothing after this line follows that pointer.
    c.change(ui);
    ui.scene.Step(0.02f);  // components made now wake, destroyed objects go
    InterfaceMesh again;
    kept.AddCanvases(ui.scene, again);
    const InterfaceMesh fresh = ui.Canvases();
    ASSERT_EQ(Quads(again), Quads(fresh));
    // Each element has its own colour, so equal colours in equal places mean the same canvases in
    // the same order.
    for (std::size_t q = 0; q < Quads(fresh); ++q) EXPECT_EQ(QuadColour(again, q), QuadColour(fresh, q)) << q;
  }
}

TEST(InterfaceBuilder, AKeptBuilderFindsWorldLabelsThatComeAndGo) {
  struct Case {
    const char* name;
    void (*change)(engine::Scene&);
  };
  const Case cases[] = {
      {"a label made later",
       [](engine::Scene& s) {
         engine::WorldObject& o = s.CreateObject("Late");
         // Nearer than the labels at 10 and 12, so it has to be drawn after them and not merely be
         // found.
         o.GetTransform().SetPosition({0, 0, 8});
         o.AddComponent<engine::Label>().text = "9";
       }},
      {"a label added to an object already there",
       [](engine::Scene& s) { s.Find("Bare")->AddComponent<engine::Label>().text = "7"; }},
      {"a label's object switched off", [](engine::Scene& s) { s.Find("1")->SetActive(false); }},
      {"a label's object destroyed", [](engine::Scene& s) { s.Destroy(*s.Find("1")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Scene scene;
    scene.GetScreen() = {540, 960};
    const engine::Camera& camera = scene.CreateObject("Camera").AddComponent<engine::Camera>();
    // The text doubles as the object's name, which is how the cases find "1" again.
    for (const auto& [position, text] : {std::pair{glm::vec3(0, 0, 10), "1"}, std::pair{glm::vec3(1, 0, 12), "2"}}) {
      engine::WorldObject& o = scene.CreateObject(text);
      o.GetTransform().SetPosition(position);
      o.AddComponent<engine::Label>().text = text;
    }
    // Stays without a label until the second case adds one to it.
    scene.CreateObject("Bare").GetTransform().SetPosition({-1, 0, 9});
    scene.Begin();
    platform::gles3::InterfaceBuilder kept(Sprites(), &Mono());
    InterfaceMesh first;
    kept.AddWorldLabels(scene, camera, first);
    c.change(scene);
    scene.Step(0.02f);  // components made now wake, destroyed objects go
    InterfaceMesh again;
    kept.AddWorldLabels(scene, camera, again);
    InterfaceMesh fresh;
    platform::gles3::InterfaceBuilder(Sprites(), &Mono()).AddWorldLabels(scene, camera, fresh);
    // The lengths must agree before the loop reads both meshes by the same index.
    ASSERT_EQ(again.Vertices().size(), fresh.Vertices().size());
    for (std::size_t i = 0; i < fresh.Vertices().size(); ++i) {
      EXPECT_EQ(again.Vertices()[i].position, fresh.Vertices()[i].position) << i;
    }
  }
}
