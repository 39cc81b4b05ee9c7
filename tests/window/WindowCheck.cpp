// The pixel checks of the window tests, run under a display (see window_test.sh):
//
//   window_check renderer WINDOW_RENDER_SHOT SCENE.json WORKDIR
//   window_check town TOWN ASSETS WORKDIR
//
// Each runs the binary, reads the screenshots and the positions it printed, and checks what a
// player must see with colour thresholds over regions. Exit 0 when all hold, 1 with one line per
// failed check, 77 when the binary cannot get an OpenGL ES 3.0 context.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Means "skipped" in both directions: the renderer binary reports a missing context with this
// code, and this program passes it on to its own caller.
constexpr int kSkip = 77;
int failures = 0;

// A failed check is counted and the run goes on, so one run can report several failures. Callers
// return early themselves where later steps need the data that is absent.
void Check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok    " : "FAIL  ") << what << "\n";
  if (!ok) ++failures;
}

// Keeps a path with spaces as one argument when std::system hands the command to the shell.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A file that cannot be opened reads as an empty string, so callers see a failed run as having no
// output rather than getting an exception.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs `command` with stdout and stderr into WORKDIR/<name>.out and .err; the exit status.
int Run(const std::string& command, const fs::path& work, const std::string& name) {
  const std::string full = command + " > " + Quote((work / (name + ".out")).string()) + " 2> " +
                           Quote((work / (name + ".err")).string());
  const int status = std::system(full.c_str());
  // std::system returns a wait status, so exit code 77 arrives on Linux as 77 * 256 = 19712 and
  // has to be unpacked. A shell that did not exit normally gives 128, which is neither success nor
  // kSkip.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Recognises a missing display or context by the text of the binary's error output. If those
// messages are reworded, a skip turns into a failure.
bool NoContext(const fs::path& work, const std::string& name) {
  const std::string err = ReadText(work / (name + ".err"));
  return err.find("OpenGL ES 3.0 context") != std::string::npos || err.find("cannot open a window") != std::string::npos ||
         err.find("cannot start SDL video") != std::string::npos;
}

/// The single-line JSON objects a run printed.
std::vector<json> JsonLines(const fs::path& file) {
  std::vector<json> out;
  std::istringstream in(ReadText(file));
  std::string line;
  while (std::getline(in, line)) {
    // Drops log text, and also the lone "{" that opens a multi-line state dump, because that line
    // is only one character long.
    if (line.size() < 2 || line.front() != '{' || line.back() != '}') continue;
    try {
      // A line that looks like an object but does not parse is dropped as well, so callers check
      // how many objects they got before indexing.
      out.push_back(json::parse(line));
    } catch (const json::exception&) {
    }
  }
  return out;
}

/// An RGB image, rows from the bottom (the game's pixel convention), colours 0 to 1.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Load(const fs::path& file) {
    int channels = 0;
    // The last argument makes stb convert to three channels whatever the file holds; the file's
    // own count in channels is not needed.
    unsigned char* data = stbi_load(file.string().c_str(), &width, &height, &channels, 3);
    if (data == nullptr) return false;
    // Copies the pixels so that stb's buffer can be freed at once. The cast makes the size
    // multiply in size_t rather than int.
    rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(data);
    return true;
  }
  glm::vec3 At(int x, int y) const {
    // Rows are stored top-down, so y is flipped: in an image 480 high, y = 0 reads stored row 479.
    // x and y must lie inside the image, which Region::Clip ensures for measured rectangles.
    const unsigned char* p = rgb.data() + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
    return glm::vec3(p[0], p[1], p[2]) / 255.0f;
  }
};

/// A pixel rectangle [x0, x1) x [y0, y1), bottom-left origin, clipped to the image.
struct Region {
  int x0, y0, x1, y1;
  static Region Of(const json& rect, int pad, const Image& img) {
    // rect is x, y, width, height. Low edges round down and high edges up, so partly covered
    // pixels count: x = 10.4, width 5.2 and pad 2 give 8 to 18.
    Region r{static_cast<int>(std::floor(rect[0].get<double>())) - pad, static_cast<int>(std::floor(rect[1].get<double>())) - pad,
             static_cast<int>(std::ceil(rect[0].get<double>() + rect[2].get<double>())) + pad,
             static_cast<int>(std::ceil(rect[1].get<double>() + rect[3].get<double>())) + pad};
    return r.Clip(img);
  }
  // The extra 1 keeps the centre pixel in the middle of a half-open range: half = 4 gives a 9 by 9
  // patch.
  static Region Around(double x, double y, int half, const Image& img) {
    return Region{static_cast<int>(x) - half, static_cast<int>(y) - half, static_cast<int>(x) + half + 1,
                  static_cast<int>(y) + half + 1}
        .Clip(img);
  }
  // A rectangle wholly outside the image collapses to zero area instead of reading stray pixels: x
  // from -20 to -5 becomes 0 to 0.
  Region Clip(const Image& img) const {
    return {std::clamp(x0, 0, img.width), std::clamp(y0, 0, img.height), std::clamp(x1, 0, img.width),
            std::clamp(y1, 0, img.height)};
  }
  // Each side is limited to zero on its own, since two negative sides would otherwise multiply to
  // a positive area.
  int Area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
  std::string Text() const {
    return "[" + std::to_string(x0) + ".." + std::to_string(x1) + ", " + std::to_string(y0) + ".." + std::to_string(y1) + "]";
  }
};

double Fraction(const Image& img, const Region& r, const std::function<bool(glm::vec3)>& test) {
  // An empty region matches nothing, which also avoids dividing by zero; a check that needs some
  // minimum share then fails.
  if (r.Area() == 0) return 0.0;
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) n += test(img.At(x, y)) ? 1 : 0;
  }
  return static_cast<double>(n) / r.Area();
}

int Count(const Image& img, const Region& r, const std::function<bool(glm::vec3)>& test) {
  // Multiplies the share back to a pixel count; rounding removes the floating-point error that
  // truncation could turn into one pixel too few.
  return static_cast<int>(std::lround(Fraction(img, r, test) * r.Area()));
}

/// Pixels of `r` whose colour moved by more than `threshold` between two frames.
double Changed(const Image& a, const Image& b, const Region& r, float threshold) {
  // Frames of different sizes count as unchanged, so the checks that expect a change fail instead
  // of comparing unrelated pixels.
  if (r.Area() == 0 || a.width != b.width || a.height != b.height) return 0.0;
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    // The distance is taken over all three channels together; at a threshold of 0.1, one channel
    // moving by 26 of 255 is enough.
    for (int x = r.x0; x < r.x1; ++x) n += glm::length(a.At(x, y) - b.At(x, y)) > threshold ? 1 : 0;
  }
  return static_cast<double>(n) / r.Area();
}

glm::vec3 Mean(const Image& img, const Region& r) {
  glm::vec3 sum(0.0f);
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) sum += img.At(x, y);
  }
  return r.Area() > 0 ? sum / static_cast<float>(r.Area()) : sum;
}

std::string Str(glm::vec3 c) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", c.x, c.y, c.z);
  return b;
}

int CheckRenderer(const std::string& shot, const fs::path& scene, const fs::path& work) {
  const int code = Run(Quote(shot) + " " + Quote(scene.string()) + " " + Quote(work.string()) + " 0.2 1.5", work, "shots");
  if (code == kSkip) {
    std::cout << "SKIP: no OpenGL ES 3.0 context: " << ReadText(work / "shots.err");
    return kSkip;
  }
  Check(code == 0, "the scene renders (exit " + std::to_string(code) + "): " + ReadText(work / "shots.err"));
  const std::vector<json> shots = JsonLines(work / "shots.out");
  Image first, last;
  // The order matters: the images are loaded only when exactly two objects were printed, and the
  // return protects the indexing of shots[1] below.
  if (shots.size() != 2 || !first.Load(work / "shot-0.png") || !last.Load(work / "shot-1.png")) {
    Check(false, "two screenshots and their positions");
    return 1;
  }
  const json& objects = shots[1]["objects"];
  // Positions come from the second shot, so they are to be looked up in last. A path must be
  // present, because indexing a const json does not create a missing key.
  auto where = [&](const char* path) { return glm::vec2(objects[path][0].get<float>(), objects[path][1].get<float>()); };
  const int drawCalls = shots[1]["drawCalls"].get<int>();
  Check(drawCalls > 5 && drawCalls < 150, "draw calls per frame: " + std::to_string(drawCalls));

  // The sky between the title bar and the horizon: blue, neither white nor grey.
  for (const int top : {110, 210}) {
    // top is measured downwards but regions count from the bottom: for an image 960 high, top =
    // 110 gives rows 830 to 850.
    const glm::vec3 sky = Mean(last, Region{0, last.height - top - 20, last.width, last.height - top});
    Check(sky.z > 0.8f && sky.z > sky.x + 0.1f && sky.y > sky.x + 0.04f && sky.x < 0.85f,
          "the sky " + std::to_string(top) + " px below the top is pastel blue: " + Str(sky));
  }

  struct Shape {
    const char* path;
    const char* what;
    // The tests compare channels with one another rather than with fixed values, so a shape may be
    // lit brighter or darker and still pass.
    std::function<bool(glm::vec3)> looks;
  };
  for (const Shape& s : std::vector<Shape>{
           {"Shapes/Box", "coral", [](glm::vec3 c) { return c.x > c.y + 0.15f && c.x > c.z + 0.15f; }},
           {"Shapes/Cylinder", "sky blue", [](glm::vec3 c) { return c.z > c.x + 0.2f; }},
           {"Shapes/Cone", "lilac", [](glm::vec3 c) { return c.z > c.y + 0.08f && c.x > c.y + 0.03f; }},
           {"Shapes/Sphere", "mint", [](glm::vec3 c) { return c.y > c.x + 0.1f && c.z > c.x + 0.05f; }},
           {"Houses/House1", "butter walls", [](glm::vec3 c) { return c.x > c.z + 0.2f && c.y > c.z + 0.15f; }},
       }) {
    const glm::vec2 p = where(s.path);
    const Region r = Region::Around(p.x, p.y, 4, last);
    const glm::vec3 mean = Mean(last, r);
    Check(s.looks(mean), std::string(s.path) + " is drawn " + s.what + " at " + r.Text() + ": " + Str(mean));
  }

  const glm::vec2 spinner = where("Spinner");
  // The box is centred on the spinner's place in the last frame and used for both frames, so the
  // same pixels are compared. Unclipped it is 221 by 221, and 1% of that means at least 489
  // changed pixels.
  const Region around = Region::Around(spinner.x, spinner.y, 110, last);
  const auto orange = [](glm::vec3 c) { return c.x > 0.75f && c.y > 0.35f && c.y < 0.75f && c.z < 0.6f && c.x > c.y + 0.2f; };
  const int streak = Count(last, around, orange);
  Check(streak >= 60, "the spinner's trail shows as an orange ribbon: " + std::to_string(streak) + " pixels");
  Check(Changed(first, last, around, 0.1f) > 0.01, "the trail moves between frames");

  const glm::vec2 fountain = where("Fountain");
  // Reaches 200 pixels up but only 60 down from the fountain's position, because the drops are
  // looked for mainly above it.
  const Region spray = Region{static_cast<int>(fountain.x) - 120, static_cast<int>(fountain.y) - 60,
                              static_cast<int>(fountain.x) + 120, static_cast<int>(fountain.y) + 200}
                           .Clip(last);
  // The gap between blue and red is set far above the 0.1 that the sky check asks for, to keep
  // pale background out of the count.
  const int drops = Count(last, spray, [](glm::vec3 c) { return c.z > c.x + 0.45f; });
  Check(drops >= 200, "the fountain's alpha particles show blue: " + std::to_string(drops) + " pixels");
  const glm::vec2 sparkles = where("Sparkles");
  const int glints = Count(last, Region::Around(sparkles.x, sparkles.y, 80, last),
                           [](glm::vec3 c) { return c.x > 0.9f && c.y > 0.85f; });
  Check(glints >= 20, "the additive sparkles glow: " + std::to_string(glints) + " bright pixels");
  return failures == 0 ? 0 : 1;
}

/// The glyphs of a white text label drawn in `r`: runs of columns holding text pixels, split by
/// columns holding none.
int Glyphs(const Image& img, const Region& r) {
  const auto text = [](glm::vec3 c) { return c.x > 0.9f && c.y > 0.9f && c.z > 0.9f; };
  int glyphs = 0;
  bool inGlyph = false;
  for (int x = r.x0; x < r.x1; ++x) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y) n += text(img.At(x, y)) ? 1 : 0;
    // A column with a single bright pixel counts as a gap, so a stray edge pixel does not join two
    // digits. Column counts of 0, 5, 6, 1, 4, 0 make two glyphs.
    const bool column = n >= 2;
    if (column && !inGlyph) ++glyphs;
    inGlyph = column;
  }
  return glyphs;
}

/// How the counters show a whole amount below 1000, "" for any other.
std::string WholeAmount(double amount) {
  // The callers' default of -1 for a missing amount ends here as "", as does 12.5, while 250 gives
  // "250".
  if (amount < 0 || amount >= 1000 || amount != std::floor(amount)) return "";
  return std::to_string(static_cast<int>(amount));
}

/// The element whose path ends with `/name`, and its first interactable button inside.
bool FindButton(const json& layout, const std::string& name, json& rect) {
  const json& elements = layout["elements"];
  std::string base;
  for (auto it = elements.begin(); it != elements.end(); ++it) {
    const std::string& path = it.key();
    // The leading slash makes the whole last path segment match, so "/OldLawnmowerButton" is not
    // taken for "LawnmowerButton". The size test comes first to keep the unsigned subtraction from
    // wrapping.
    if (path.size() >= name.size() + 1 && path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0) {
      base = path;
      // The element's own rectangle is the fallback, kept when the second loop finds no usable
      // button. If several paths match, the last one wins.
      rect = it.value()["rect"];
    }
  }
  if (base.empty()) return false;
  for (auto it = elements.begin(); it != elements.end(); ++it) {
    // rfind at position 0 is a "starts with" test, so the element itself can be the button too.
    // Missing flags count as false.
    if (it.key().rfind(base, 0) == 0 && it.value().value("button", false) && it.value().value("interactable", false)) {
      rect = it.value()["rect"];
      return true;
    }
  }
  return true;
}

int CheckTown(const std::string& town, const fs::path& assets, const fs::path& work) {
  const std::string common = Quote(town) + " --assets " + Quote(assets.string());
  // Where the lawnmower button is on a fresh start.
  int code = Run(common + " --save-dir " + Quote((work / "layout-save").string()) + " --print-layout --quit-after 1",
                 work, "layout");
  if (code != 0 && NoContext(work, "layout")) {
    std::cout << "SKIP: no OpenGL ES 3.0 context: " << ReadText(work / "layout.err");
    return kSkip;
  }
  Check(code == 0, "town starts in its window and quits after 1 s: " + ReadText(work / "layout.err"));
  const std::vector<json> layouts = JsonLines(work / "layout.out");
  json button;
  if (layouts.empty() || !FindButton(layouts.back(), "LawnmowerButton", button)) {
    Check(false, "the layout names the lawnmower button");
    return 1;
  }
  // The click goes to the middle of the rectangle: x = 100 with width 80 gives 140.
  const double bx = button[0].get<double>() + button[2].get<double>() / 2;
  const double by = button[1].get<double>() + button[3].get<double>() / 2;
  std::cout << "      lawnmower button at (" << bx << ", " << by << ")\n";
  {
    // The inner scope closes the file, and so flushes it, before the next run reads it.
    std::ofstream input(work / "input.txt");
    // Press and release fall between the two screenshots at 1 and 10, so the first shows the town
    // before the purchase and the second after it.
    input << "1.5 down " << bx << " " << by << "\n1.6 up " << bx << " " << by << "\n";
  }
  const std::string shots = " --input " + Quote((work / "input.txt").string()) + " --print-layout";
  code = Run(common + " --save-dir " + Quote((work / "save").string()) + shots + " --screenshot " +
                 Quote((work / "before.png").string()) + " --at 1 --screenshot " + Quote((work / "after.png").string()) +
                 " --at 10 --dump-state",
             work, "run");
  Check(code == 0, "the scripted run ends after its last screenshot: " + ReadText(work / "run.err"));
  const std::vector<json> run = JsonLines(work / "run.out");
  Image before, after;
  if (run.size() < 2 || !before.Load(work / "before.png") || !after.Load(work / "after.png")) {
    Check(false, "two screenshots with their layouts");
    return 1;
  }
  // Searches the raw text because the state dump spans several lines, which JsonLines leaves out.
  // The space after the colon matches indented output with a string value.
  Check(ReadText(work / "run.out").find("\"Lawnmower\": \"") != std::string::npos, "the click bought the lawnmower (its record is saved)");
  // Layout rectangles are used directly as pixel coordinates below, which works only when the
  // image and the reported screen have the same size.
  Check(before.width == static_cast<int>(run[0]["screen"][0].get<double>()) && before.height == static_cast<int>(run[0]["screen"][1].get<double>()),
        "screenshots are the drawable's size: " + std::to_string(before.width) + "x" + std::to_string(before.height));

  // The 3D frame is drawn: far from one flat colour.
  const Region all{0, 0, before.width, before.height};
  const glm::vec3 mean = Mean(before, all);
  const double varied = Fraction(before, all, [&](glm::vec3 c) { return glm::length(c - mean) > 0.1f; });
  Check(varied > 0.2, "the town is drawn (" + std::to_string(static_cast<int>(varied * 100)) + "% of pixels away from the mean colour)");

  // The lawnmower appears where the camera sees it.
  const json mowerBefore = run[0]["units"]["Town/Units/Lawnmower"];
  const json mowerAfter = run[1]["units"]["Town/Units/Lawnmower"];
  // A missing flag counts as a failure both times: the default is true here, where false is
  // wanted, and false for the check after the purchase.
  Check(!mowerBefore.value("active", true), "no lawnmower before the purchase");
  if (mowerAfter.value("active", false) && mowerAfter.contains("bounds")) {
    const Region r = Region::Of(mowerAfter["bounds"], 2, after);
    const double changed = Changed(before, after, r, 0.12f);
    const double red = Fraction(after, r, [](glm::vec3 c) { return c.x > c.y + 0.3f && c.x > c.z + 0.3f; });
    // Clipping leaves an off-screen box with no area, so this line tells a mower outside the view
    // from one that is in view but not drawn.
    Check(r.Area() >= 64, "the lawnmower's projected box " + r.Text() + " is on screen");
    Check(changed >= 0.2, "the lawnmower's region changed after the purchase: " + std::to_string(static_cast<int>(changed * 100)) + "% of pixels");
    // The projected box also takes in surroundings and parts in other colours, so a small share of
    // red is enough.
    Check(red >= 0.05, "the red mower shows there: " + std::to_string(static_cast<int>(red * 100)) + "% of pixels");
  } else {
    Check(false, "the lawnmower is live and in view after the purchase");
  }

  // The HUD, found by comparing with the same run drawn without the interface.
  if (!run[0].value("interfaceDrawn", false)) {
    std::cout << "skip  HUD checks: the interface renderer does not draw yet (InterfaceRenderer::kDrawsInterface)\n";
  } else {
    // Needs a third save directory, since "save" now holds the purchase. The input and screenshot
    // time match the first run, leaving the interface as the intended difference.
    code = Run(common + " --save-dir " + Quote((work / "bare-save").string()) + shots + " --no-interface --screenshot " +
                   Quote((work / "bare.png").string()) + " --at 1",
               work, "bare");
    Image bare;
    Check(code == 0 && bare.Load(work / "bare.png"), "the same run without the interface");
    const json& elements = run[0]["elements"];
    for (const char* path : {"Canvas/Top/MoneyPanel", "Canvas/Top/StarsPanel", "Canvas/Bottom/Row"}) {
      if (!elements.contains(path)) {
        Check(false, std::string("the layout has ") + path);
        continue;
      }
      const Region r = Region::Of(elements[path]["rect"], 0, before);
      const double drawn = Changed(before, bare, r, 0.1f);
      Check(drawn >= 0.1, std::string("the HUD draws over ") + path + " " + r.Text() + ": " +
                              std::to_string(static_cast<int>(drawn * 100)) + "% of pixels");
    }

    // The counters' digits: as many glyphs as the amount has characters, before the purchase (the
    // starting money, no stars) and after it (the money the run ended with).
    const json balance = json::parse(ReadText(assets / "Data" / "Settings.json"), nullptr, false);
    // The state dump is the one multi-line object of the output, from a line holding only "{".
    const std::string out = ReadText(work / "run.out");
    // The newline before the brace ensures that it stands alone on its line; dump + 1 then skips
    // that newline. The rest is parsed as one document, so the dump must be the last thing
    // printed.
    const std::size_t dump = out.find("\n{\n");
    // With exceptions turned off, bad JSON gives a discarded value that is not an object, so the
    // amount becomes "" and its check fails instead of the program stopping.
    const json state = dump == std::string::npos ? json() : json::parse(out.substr(dump + 1), nullptr, false);
    const json summary = state.is_object() ? state.value("summary", json()) : json();
    struct Counter {
      const char* path;
      const Image& shot;
      const char* when;
      std::string text;
    };
    const Counter counters[] = {
        {"Canvas/Top/MoneyPanel/Money", before, "at the start",
         balance.is_object() ? WholeAmount(balance.value("baseMoney", -1.0)) : ""},
        {"Canvas/Top/StarsPanel/Stars", before, "at the start",
         balance.is_object() ? WholeAmount(balance.value("baseStars", -1.0)) : ""},
        {"Canvas/Top/MoneyPanel/Money", after, "after the purchase",
         summary.is_object() ? WholeAmount(summary.value("money", -1.0)) : ""},
    };
    for (const Counter& c : counters) {
      if (!elements.contains(c.path) || c.text.empty()) {
        Check(false, std::string("the layout has ") + c.path + " and the amount it shows " + c.when + " is known");
        continue;
      }
      // The rectangle comes from the layout before the purchase even for the later shot, so the
      // counter has to stay in the same place.
      const Region r = Region::Of(elements[c.path]["rect"], 0, c.shot);
      const int glyphs = Glyphs(c.shot, r);
      // Compares only the number of glyphs: "250" needs three, whichever digits they are.
      Check(glyphs == static_cast<int>(c.text.size()), std::string(c.path) + " shows \"" + c.text + "\" " + c.when +
                                                           ": " + std::to_string(glyphs) + " glyphs drawn in " + r.Text());
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: window_check renderer|town BINARY SCENE|ASSETS WORKDIR\n";
    // Wrong usage exits with 2, apart from the 1 of failed checks and the 77 of a skip.
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path work = argv[4];
  // Must come before any run, because the shell's output redirection creates files but not
  // directories. An existing directory is accepted.
  fs::create_directories(work);
  if (mode == "renderer") return CheckRenderer(argv[2], argv[3], work);
  if (mode == "town") return CheckTown(argv[2], argv[3], work);
  std::cerr << "window_check: unknown mode " << mode << "\n";
  return 2;
}
