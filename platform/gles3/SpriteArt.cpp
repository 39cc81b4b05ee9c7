/*
 * Draws the interface sprites from code: TownSprites returns a list of recipes, each with a name,
 * a size and a paint function that runs later, when the atlas hands it a Raster. A painter builds
 * Shapes in pixel coordinates with y up and fills them from back to front, so the order of the
 * fills is the picture: shadow, outline, body, then highlights. Painters share nothing but the
 * constant palette and the small helpers, and keep no state between calls, which lets sprites be
 * painted in parallel. Simple, Sliced and Button wrap the painters into recipes.
 */
#include "platform/gles3/SpriteArt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "platform/gles3/Raster.h"
#include "platform/gles3/Shape.h"

namespace platform::gles3 {

namespace {

using glm::vec2;
using glm::vec4;

constexpr float kPi = 3.14159265358979f;

// The palette. Ink is the labels' outline purple, so icons and text read as one family.
const vec4 kInk = Hex("#3A2A55");
const vec4 kWhite = Hex("#FFFFFF");
const vec4 kCream = Hex("#FFF6E4");
const vec4 kGold = Hex("#FFC83D");
const vec4 kGoldLight = Hex("#FFE46B");
const vec4 kGoldDeep = Hex("#F2A52A");
const vec4 kGoldRim = Hex("#B8660F");
const vec4 kRed = Hex("#FF6B6B");
const vec4 kGlass = Hex("#BFE8FF");
const vec4 kSteel = Hex("#D9DCE6");
const vec4 kGrass = Hex("#7ED36A");

// Replaces the alpha outright instead of scaling it.
vec4 WithAlpha(vec4 c, float a) { return {c.x, c.y, c.z, a}; }
// Moves each channel the fraction t of the way to white and keeps alpha: 0.5 with t = 0.2 gives
// 0.6. Darker does the same towards black, giving 0.4.
vec4 Lighter(vec4 c, float t) { return {c.x + (1.0f - c.x) * t, c.y + (1.0f - c.y) * t, c.z + (1.0f - c.z) * t, c.w}; }
vec4 Darker(vec4 c, float t) { return {c.x * (1.0f - t), c.y * (1.0f - t), c.z * (1.0f - t), c.w}; }

/// A shape with a cartoon outline: the outline grown around it, then the fill.
void Outlined(Raster& r, const Shape& s, const Paint& fill, vec4 outline, float width) {
  // The grown shape is filled solid, not as a ring, so the fill has to follow and cover its
  // middle; what stays visible is a rim of `width` pixels.
  r.Fill(Shape::Offset(s, width), outline);
  r.Fill(s, fill);
}
void Outlined(Raster& r, const Shape& s, vec4 fill, vec4 outline, float width) {
  // Wraps the flat colour in a Paint that ignores the position, so both overloads share one
  // drawing order.
  Outlined(r, s, [fill](vec2) { return fill; }, outline, width);
}

/// A soft shadow below a shape, so white art reads on the light town.
void Shadow(Raster& r, const Shape& s, vec2 offset, float alpha, float softness) {
  // Has to be called before the art itself, or the shadow would tint it. The offsets in use have a
  // negative y, which is downwards here.
  r.Fill(Shape::Translate(s, offset), WithAlpha(kInk, alpha), softness);
}

Paint Gradient(float y0, vec4 bottom, float y1, vec4 top) { return Raster::VerticalGradient(y0, bottom, y1, top); }

// --- panels -----------------------------------------------------------------------------------

void PaintPanel(Raster& r) {
  const float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  // The one-pixel inset leaves room for the soft edge. The rounded corner ends 35 pixels in,
  // inside the 40-pixel slice border, so stretching the panel doesn't distort it.
  r.Fill(Shape::Box({1, 1}, {w - 1, h - 1}, 34), kWhite);
}

void PaintPanelOutline(Raster& r) {
  const float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  // The inner box is 6 pixels further in and its radius is 6 smaller, so the corner arcs share
  // their centres and the frame keeps an even width round the bends.
  r.Fill(Shape::Subtract(Shape::Box({1, 1}, {w - 1, h - 1}, 34), Shape::Box({7, 7}, {w - 7, h - 7}, 28)), kWhite);
}

void PaintPanelRound(Raster& r) {
  const float w = static_cast<float>(r.Width());
  // Width serves for both axes, so the sprite must be square; at 128 pixels the circle has centre
  // 64 and radius 63.
  r.Fill(Shape::Circle({w * 0.5f, w * 0.5f}, w * 0.5f - 1.0f), kWhite);
}

// --- buttons: a face over a darker lip, a dark rim, a gloss band in the top border --------------

struct ButtonLook {
  vec4 face;
  vec4 lip;
  vec4 rim;
  float radius;
  float depth;
};

// Stacks four boxes, each covering most of the one before. The rim shows as a 3-pixel frame, and
// the lip shows only below the face, whose bottom edge is raised by `depth`: with depth 10 the lip
// is visible from y = 4 to 14.
void PaintButton(Raster& r, const ButtonLook& b) {
  const float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  r.Fill(Shape::Box({1, 1}, {w - 1, h - 1}, b.radius), b.rim);
  // Three pixels further in, so three off the radius, which keeps the rim equally wide at the
  // corners.
  r.Fill(Shape::Box({4, 4}, {w - 4, h - 4}, b.radius - 3), b.lip);
  r.Fill(Shape::Box({4, 4 + b.depth}, {w - 4, h - 4}, b.radius - 3),
         Gradient(4 + b.depth, Darker(b.face, 0.04f), h - 4, Lighter(b.face, 0.18f)));
  // Rounder buttons need a shorter gloss band to stay clear of the corners: radius 30 gives an
  // inset of 13.5, radius 60 gives 27.
  const float inset = std::max(12.0f, b.radius * 0.45f);
  // At 128 pixels the band spans y = 98 to 118. A 44-pixel border starts at 84, so the gloss stays
  // in the top slice and keeps its height when the button is stretched.
  r.Fill(Shape::Box({inset, h - 30}, {w - inset, h - 10}, 9), WithAlpha(kWhite, 0.28f));
}

// --- coin, star, crown --------------------------------------------------------------------------

void PaintCoin(Raster& r) {
  const vec2 c(64, 66);
  // The rim's centre lies 5 pixels below the face's. The rim reaches down to y = 1 and the face to
  // 10, leaving a thick edge underneath, while at the top the face covers it.
  r.Fill(Shape::Circle({64, 61}, 60), kGoldRim);
  r.Fill(Shape::Circle(c, 56), Gradient(10, kGoldDeep, 122, kGoldLight));
  r.Fill(Shape::Arc(c, 45, 4, 0, 360), WithAlpha(kGoldRim, 0.35f));
  // The dollar sign: an S of two arcs and a bar, embossed (a light copy below it).
  auto dollar = [](vec2 at) {
    // The upper arc runs from 20 to 270 degrees and ends at its bottom, the lower one from 200 to
    // 450 and ends at its top. Their centres are 22 apart with radii of 11.5, so the two ends
    // overlap in the middle and join into an S.
    return Shape::Union(Shape::Union(Shape::Arc(at + vec2(0, 11), 11.5f, 8, 20, 250), Shape::Arc(at - vec2(0, 11), 11.5f, 8, 200, 250)),
                        Shape::Capsule(at - vec2(0, 30), at + vec2(0, 30), 4));
  };
  r.Fill(dollar(c - vec2(0, 2.5f)), WithAlpha(kWhite, 0.55f));
  r.Fill(dollar(c), Hex("#C27310"));
  // A gloss on the upper left, from 105 to 175 degrees.
  r.Fill(Shape::Arc(c, 49, 6, 105, 70), WithAlpha(kWhite, 0.7f));
}

void PaintStar(Raster& r) {
  const vec2 c(64, 60);
  // The core is smaller than the visible star: growing it by 5 gives the gold body with rounded
  // points and by 11 the brown rim, 6 pixels wide between them.
  const Shape core = Shape::Star(c, 50, 22);
  r.Fill(Shape::Offset(core, 11), Hex("#C9750F"));
  r.Fill(Shape::Offset(core, 5), Gradient(12, Hex("#FFAE2B"), 118, Hex("#FFE45E")));
  r.Fill(Shape::Ellipse({52, 74}, {7, 12}), WithAlpha(kWhite, 0.65f));
}

void PaintCrown(Raster& r) {
  const Shape body = Shape::Offset(Shape::Polygon({{18, 34}, {12, 90}, {40, 62}, {64, 98}, {88, 62}, {116, 90}, {110, 34}}), 3);
  const Shape band = Shape::Box({12, 12}, {116, 42}, 8);
  const vec2 tips[] = {{12, 95}, {64, 104}, {116, 95}};
  // The balls' rims go down before the body, so that the body covers their lower parts; the gold
  // centres follow after it. Radius 13 against 8 leaves the same 5-pixel rim that the body gets.
  for (vec2 t : tips) r.Fill(Shape::Circle(t, 13), kGoldRim);
  // Body and band are joined before they are grown, so the rim runs round both and no line
  // separates them.
  r.Fill(Shape::Offset(Shape::Union(body, band), 5), kGoldRim);
  r.Fill(body, Gradient(34, kGoldDeep, 100, kGoldLight));
  for (vec2 t : tips) r.Fill(Shape::Circle(t, 8), Hex("#FFD95A"));
  r.Fill(band, Gradient(12, Hex("#EE9A28"), 42, Hex("#FFC23D")));
  r.Fill(Shape::Box({20, 34}, {108, 38}, 2), WithAlpha(kWhite, 0.45f));
  r.Fill(Shape::Circle({64, 27}, 8), Hex("#FF5A6E"));
  r.Fill(Shape::Circle({36, 27}, 5.5f), Hex("#4FC3F7"));
  r.Fill(Shape::Circle({92, 27}, 5.5f), Hex("#4FC3F7"));
  r.Fill(Shape::Circle({61, 30}, 2.5f), WithAlpha(kWhite, 0.8f));
  r.Fill(Shape::Ellipse({28, 64}, {4, 10}), WithAlpha(kWhite, 0.5f));
}

void PaintShine(Raster& r) {
  const float size = static_cast<float>(r.Width());
  const vec2 c(size * 0.5f);
  const float outer = size * 0.5f - 2.0f;
  constexpr int kRays = 14;
  constexpr float kHalfWidth = 0.085f;  // radians, at every radius: rays widen outwards
  // A hand-made Shape: its distance is the angle past the ray's edge times the radius, which is
  // the length along the circle and close to the true distance for narrow rays. The rays have no
  // outer end of their own; the Intersect with a circle below supplies it.
  Shape rays{[c](vec2 p) {
               const vec2 q = p - c;
               const float radius = glm::length(q);
               const float sector = 2.0f * kPi / kRays;
               // The quarter turn centres one ray on straight down; as the count is even, another
               // points straight up.
               float a = std::atan2(q.y, q.x) + kPi / 2.0f;
               // Folds the angle into one sector centred on zero, so a single ray stands for all
               // 14. The added 4 pi keeps the input of fmod positive, since fmod would return
               // negative remainders for negative angles. A sector is 0.449 radians wide and the
               // ray fills 0.17 of it.
               a = std::fmod(a + sector * 0.5f + 4.0f * kPi, sector) - sector * 0.5f;
               // At least 1 for the radius, so the distance doesn't shrink to zero for every angle
               // at the centre.
               return (std::fabs(a) - kHalfWidth) * std::max(radius, 1.0f);
             },
             c - outer, c + outer};
  Paint fade = [c, outer](vec2 p) {
    // The clamp matters at the fringe beyond `outer`: a negative base with the power 1.4 would
    // give NaN.
    const float t = std::clamp(glm::length(p - c) / outer, 0.0f, 1.0f);
    return WithAlpha(kWhite, std::pow(1.0f - t, 1.4f));
  };
  r.Fill(Shape::Intersect(rays, Shape::Circle(c, outer)), fade);
  r.Fill(Shape::Circle(c, size * 0.16f), WithAlpha(kWhite, 0.6f), size * 0.22f);
}

// --- speech bubble, tips, hand ------------------------------------------------------------------

void PaintBubble(Raster& r) {
  const float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  const Shape body = Shape::Box({4, 32}, {w - 4, h - 6}, 34);
  // The tail's top at y = 40 reaches above the body's lower edge at 32, so the two overlap and the
  // union has no gap. The tip sits slightly left of the middle.
  const Shape tail = Shape::Offset(Shape::Polygon({{w * 0.5f - 20, 40}, {w * 0.5f + 24, 40}, {w * 0.5f - 4, 9}}), 3);
  const Shape bubble = Shape::Union(body, tail);
  Shadow(r, bubble, {0, -3}, 0.28f, 5);
  r.Fill(bubble, kWhite);
}

/// The pointing hand in a 160-pixel design square placed at `origin`, `scale` pixels per
/// design pixel. Pressed: the finger bends in and a tap ripples round its tip.
void PaintHand(Raster& r, vec2 origin, float scale, bool pressed) {
  // Scales positions only. Radii, widths and offsets must be multiplied by `s` separately, as is
  // done below, or the hand changes its proportions at other scales.
  auto at = [&](vec2 p) { return origin + p * scale; };
  const float s = scale;
  const float drop = pressed ? -6.0f : 0.0f;
  // Pressed, the finger gets shorter besides dropping with the hand: its axis runs from 66 to 118
  // instead of 72 to 136, so 52 design pixels instead of 64.
  const vec2 tip = pressed ? vec2(72, 124 + drop) : vec2(72, 136);
  const Shape finger = Shape::Capsule(at({72, 72 + drop}), at(tip), 13 * s);
  const Shape palm = Shape::Box(at({56, 22 + drop}), at({120, 86 + drop}), 22 * s);
  const Shape knuckles = Shape::Union(
      Shape::Union(Shape::Circle(at({96, 84 + drop}), 12 * s), Shape::Circle(at({114, 78 + drop}), 11 * s)),
      Shape::Circle(at({123, 62 + drop}), 10 * s));
  const Shape thumb = Shape::Capsule(at({62, 58 + drop}), at({42, 76 + drop}), 12 * s);
  const Shape cuff = Shape::Box(at({60, 2 + drop}), at({122, 26 + drop}), 6 * s);
  const Shape hand = Shape::Union(Shape::Union(finger, palm), Shape::Union(knuckles, thumb));
  Shadow(r, Shape::Union(hand, cuff), vec2(3, -4) * s, 0.25f, 6 * s);
  // One outline round hand and cuff together, so the ink doesn't cut between finger, palm and
  // thumb.
  r.Fill(Shape::Offset(Shape::Union(hand, cuff), 5 * s), kInk);
  r.Fill(cuff, Hex("#6EC6FF"));
  // Drawn after the cuff, because the palm starts at 22 and the cuff ends at 26; the hand hides
  // the overlap.
  r.Fill(hand, Gradient(origin.y + 20 * s, Hex("#EDE8F7"), origin.y + 140 * s, kWhite));
  const vec4 crease = Hex("#B9AED3");
  // The creases reuse the centres and radii of the two upper knuckle circles and trace only their
  // lower sides. Moving a knuckle means moving its crease too.
  r.Fill(Shape::Arc(at({96, 84 + drop}), 12 * s, 2.5f * s, 200, 120), crease);
  r.Fill(Shape::Arc(at({114, 78 + drop}), 11 * s, 2.5f * s, 210, 110), crease);
  r.Fill(Shape::Capsule(at({64, 60 + drop}), at({80, 50 + drop}), 1.5f * s), crease);
  // The nail has to follow the fingertip. The extra -12 equals the change in the tip's height
  // before the drop, 136 to 124, so the nail's top stays 8 below the tip's centre in both poses.
  r.Fill(Shape::Box(at({64, 118 + (pressed ? -12 : 0) + drop}), at({80, 128 + (pressed ? -12 : 0) + drop}), 3 * s),
         WithAlpha(Hex("#FFD6E0"), 0.9f));
  if (pressed) {
    // Each ring is 4.5 wide with 2.5 of ink on either side, 9.5 in all. With radii 12 apart, a gap
    // of 2.5 design pixels stays open between them.
    for (float radius : {24.0f, 36.0f}) {
      const Shape ring = Shape::Arc(at(tip + vec2(0, 6)), radius * s, 4.5f * s, 25, 130);
      r.Fill(Shape::Offset(ring, 2.5f * s), kInk);
      r.Fill(ring, kWhite);
    }
  }
}

void PaintTipSpeed(Raster& r) {
  const float w = static_cast<float>(r.Width());
  const float cx = w * 0.5f;
  // Speed lines both sides of the pressing hand, longer near the middle.
  struct Line {
    // `inner` is the distance from the vertical middle line to the near end; both sides mirror the
    // same entry.
    float y, inner, length;
  };
  const Line lines[] = {{128, 52, 44}, {106, 60, 62}, {84, 52, 44}};
  for (const Line& l : lines) {
    for (float side : {-1.0f, 1.0f}) {
      const Shape s = Shape::Capsule({cx + side * l.inner, l.y}, {cx + side * (l.inner + l.length), l.y}, 5);
      Shadow(r, s, {2, -3}, 0.22f, 4);
      r.Fill(Shape::Offset(s, 3), kInk);
      r.Fill(s, kWhite);
    }
  }
  // The finger is at x = 72 in the design square, so subtracting 72 * 0.66 puts it exactly on the
  // middle line.
  PaintHand(r, {cx - 72 * 0.66f, 48}, 0.66f, true);
}

// --- icons --------------------------------------------------------------------------------------

void PaintQuestion(Raster& r) {
  // The arc runs from -90 to 160 degrees, so it begins at its lowest point, (64, 62). The stem
  // starts there with half the arc's thickness as its radius, 8.5, and continues the stroke
  // without a step.
  const Shape mark = Shape::Union(Shape::Union(Shape::Arc({64, 84}, 22, 17, -90, 250), Shape::Capsule({64, 62}, {64, 50}, 8.5f)),
                                  Shape::Circle({64, 24}, 10.5f));
  Shadow(r, mark, {0, -5}, 0.3f, 3);
  r.Fill(mark, kWhite);
}

void PaintIconBuy(Raster& r) {
  const Shape roof = Shape::Offset(Shape::Polygon({{12, 50}, {48, 82}, {84, 50}}), 3);
  const Shape body = Shape::Box({20, 12}, {76, 54}, 4);
  // Outlined as one union and then filled part by part: walls first, then the roof, which covers
  // their overlap between y = 50 and 54.
  r.Fill(Shape::Offset(Shape::Union(roof, body), 4.5f), kInk);
  r.Fill(body, kCream);
  r.Fill(roof, Gradient(50, Hex("#F25A5A"), 84, Hex("#FF8A7A")));
  r.Fill(Shape::Box({36, 12}, {52, 36}, 3), Hex("#C98A5A"));
  r.Fill(Shape::Box({56, 34}, {68, 46}, 2), kGlass);
  const vec2 badge(72, 24);
  Outlined(r, Shape::Circle(badge, 18), Hex("#5BD35B"), kInk, 3.5f);
  r.Fill(Shape::Capsule(badge - vec2(0, 10), badge + vec2(0, 10), 3.5f), kWhite);
  r.Fill(Shape::Capsule(badge - vec2(10, 0), badge + vec2(10, 0), 3.5f), kWhite);
}

void PaintIconUpgrade(Raster& r) {
  const Shape arrow = Shape::Offset(Shape::Polygon({{48, 88}, {86, 48}, {63, 48}, {63, 10}, {33, 10}, {33, 48}, {10, 48}}), 2.5f);
  r.Fill(Shape::Offset(arrow, 5), kInk);
  r.Fill(arrow, Gradient(8, Hex("#3FB548"), 90, Hex("#A6F27E")));
  r.Fill(Shape::Capsule({40, 20}, {40, 46}, 3), WithAlpha(kWhite, 0.45f));
}

void PaintIconLawnmower(Raster& r) {
  // The handle comes before the machine, so that the engine hides its lower end at (74, 58).
  const Shape handle = Shape::Capsule({74, 58}, {30, 110}, 5);
  r.Fill(Shape::Offset(handle, 3.5f), kInk);
  r.Fill(handle, Hex("#8C86A6"));
  const Shape grip = Shape::Capsule({20, 104}, {38, 118}, 6);
  r.Fill(Shape::Offset(grip, 3.5f), kInk);
  r.Fill(grip, kRed);
  const Shape deck = Shape::Box({22, 28}, {112, 60}, 13);
  const Shape engine = Shape::Box({50, 56}, {90, 80}, 8);
  r.Fill(Shape::Offset(Shape::Union(deck, engine), 4.5f), kInk);
  r.Fill(engine, Gradient(56, Hex("#A9AEC0"), 80, Hex("#DADDE8")));
  r.Fill(Shape::Box({60, 78}, {80, 86}, 3), kInk);
  r.Fill(deck, Gradient(28, Hex("#F04F55"), 60, Hex("#FF8A80")));
  r.Fill(Shape::Box({30, 48}, {70, 53}, 2.5f), WithAlpha(kWhite, 0.5f));
  for (vec2 w : {vec2(40, 26), vec2(96, 26)}) {
    r.Fill(Shape::Circle(w, 17), kInk);
    r.Fill(Shape::Circle(w, 7), kSteel);
  }
  // Blades of grass at the wheels' feet.
  for (float x : {12.0f, 68.0f, 116.0f}) {
    for (float lean : {-5.0f, 0.0f, 5.0f}) {
      const float tall = lean == 0.0f ? 15.0f : 10.0f;
      // Each tuft fans out from a narrow base. For x = 12 and lean 5 the blade goes from (15, 4)
      // to (19, 14), while the upright middle one reaches y = 19.
      r.Fill(Shape::Capsule({x + lean * 0.6f, 4}, {x + lean * 1.4f, 4 + tall}, 2.2f), kGrass);
    }
  }
}

void PaintIconPostman(Raster& r) {
  const Shape envelope = Shape::Box({12, 24}, {116, 102}, 10);
  Shadow(r, envelope, {0, -4}, 0.2f, 4);
  Outlined(r, envelope, Gradient(24, Hex("#F3EAD8"), 102, Hex("#FFFBF2")), kInk, 5);
  r.Fill(Shape::Capsule({20, 32}, {52, 62}, 2.5f), WithAlpha(kInk, 0.3f));
  r.Fill(Shape::Capsule({108, 32}, {76, 62}, 2.5f), WithAlpha(kInk, 0.3f));
  // The flap covers the upper part of the envelope; its two inked edges meet at (64, 56), and the
  // seal is drawn last to hide that joint.
  r.Fill(Shape::Polygon({{16, 98}, {64, 56}, {112, 98}}), kWhite);
  r.Fill(Shape::Capsule({18, 96}, {64, 56}, 3.5f), kInk);
  r.Fill(Shape::Capsule({110, 96}, {64, 56}, 3.5f), kInk);
  Outlined(r, Shape::Circle({64, 58}, 11), Hex("#FF5A6E"), kInk, 3);
  r.Fill(Shape::Circle({61, 61}, 3), WithAlpha(kWhite, 0.7f));
}

void PaintIconBiker(Raster& r) {
  const vec2 rear(30, 38), crank(62, 38), seat(52, 78), head(90, 80), front(98, 38);
  for (vec2 w : {rear, front}) {
    // A broad dark ring from radius 16 to 28 with a thin lighter one in its middle; the sweep of
    // 360 makes full circles.
    r.Fill(Shape::Arc(w, 22, 12, 0, 360), kInk);
    r.Fill(Shape::Arc(w, 22, 3, 0, 360), Hex("#6B6384"));
    r.Fill(Shape::Circle(w, 4.5f), kInk);
  }
  const vec2 tubes[][2] = {{rear, crank}, {crank, seat}, {seat, rear}, {seat, head}, {head, crank}, {head, front}};
  // All the dark tubes are drawn before any coloured one. Drawing each tube complete in turn would
  // let the outline of a later tube cut across the colour of an earlier one at the joints.
  for (const auto& t : tubes) r.Fill(Shape::Capsule(t[0], t[1], 7.5f), kInk);
  for (const auto& t : tubes) r.Fill(Shape::Capsule(t[0], t[1], 4), Hex("#35C2B3"));
  r.Fill(Shape::Capsule({seat.x - 3, seat.y}, {seat.x + 1, seat.y + 6}, 4), kInk);
  r.Fill(Shape::Capsule({44, 88}, {62, 88}, 5.5f), kInk);
  r.Fill(Shape::Capsule(head, {96, 94}, 4.5f), kInk);
  r.Fill(Shape::Capsule({92, 95}, {108, 95}, 5), kInk);
  r.Fill(Shape::Circle(crank, 8), kInk);
  r.Fill(Shape::Circle(crank, 3.5f), kSteel);
  r.Fill(Shape::Capsule(crank, crank + vec2(10, -10), 3), kInk);
}

void PaintIconTaxi(Raster& r) {
  const Shape lower = Shape::Box({8, 26}, {120, 64}, 14);
  const Shape cabin = Shape::Offset(Shape::Polygon({{30, 60}, {44, 90}, {88, 90}, {104, 60}}), 4);
  const Shape sign = Shape::Box({52, 92}, {76, 106}, 4);
  r.Fill(Shape::Offset(Shape::Union(Shape::Union(lower, cabin), sign), 4.5f), kInk);
  // The gradient depends on the height in the sprite, not on the shape, so cabin and lower body
  // have the same yellow where they meet.
  const Paint yellow = Gradient(26, Hex("#F7B92A"), 94, Hex("#FFE066"));
  r.Fill(cabin, yellow);
  r.Fill(lower, yellow);
  r.Fill(sign, Hex("#FFE066"));
  r.Fill(Shape::Box({57, 97}, {71, 101}, 1.5f), kInk);
  r.Fill(Shape::Offset(Shape::Polygon({{40, 64}, {50, 85}, {64, 85}, {64, 64}}), 1), kGlass);
  r.Fill(Shape::Offset(Shape::Polygon({{69, 64}, {69, 85}, {86, 85}, {97, 64}}), 1), kGlass);
  // Twelve squares of 8.5 pixels form the checkered band, from x = 14 to 14 + 12 * 8.5 = 116.
  for (int i = 0; i < 12; ++i) {
    const float x = 14.0f + static_cast<float>(i) * 8.5f;
    r.Fill(Shape::Intersect(Shape::Box({x, 40}, {x + 8.5f, 48}), lower), i % 2 == 0 ? kInk : kWhite);
  }
  r.Fill(Shape::Circle({115, 54}, 4), Hex("#FFF6C0"));
  r.Fill(Shape::Circle({13, 54}, 3.5f), Hex("#FF5A6E"));
  for (vec2 w : {vec2(36, 26), vec2(94, 26)}) {
    r.Fill(Shape::Circle(w, 16), kInk);
    r.Fill(Shape::Circle(w, 6.5f), kSteel);
  }
}

/// The van of each level: its colour, and the top two in gold, gleaming (the last with stars).
void PaintVan(Raster& r, vec4 body, bool gold, bool sparkles) {
  const Shape cargo = Shape::Box({8, 26}, {112, 104}, 12);
  const Shape cab = Shape::Offset(Shape::Polygon({{106, 26}, {106, 82}, {128, 82}, {151, 56}, {151, 26}}), 3);
  const Shape van = Shape::Union(cargo, cab);
  Shadow(r, van, {0, -4}, 0.22f, 5);
  r.Fill(Shape::Offset(van, 5), kInk);
  // The shading comes from the one body colour, so a new van needs no more than its base colour.
  r.Fill(van, Gradient(26, Darker(body, 0.12f), 104, Lighter(body, 0.22f)));
  // The stripe is drawn across the full width and cut to the cargo box, which keeps it off the
  // cab.
  r.Fill(Shape::Intersect(Shape::Box({0, 52}, {160, 64}), cargo), WithAlpha(kWhite, 0.85f));
  r.Fill(Shape::Box({106, 28}, {110, 82}, 1), WithAlpha(kInk, 0.6f));
  r.Fill(Shape::Offset(Shape::Polygon({{116, 58}, {116, 76}, {127, 76}, {143, 58}}), 1), kGlass);
  r.Fill(Shape::Box({18, 88}, {64, 96}, 4), WithAlpha(kWhite, 0.4f));
  if (gold) {
    // A diagonal gleam across the cargo box.
    r.Fill(Shape::Intersect(Shape::Polygon({{62, 26}, {80, 26}, {56, 104}, {38, 104}}), cargo), WithAlpha(kWhite, 0.45f));
    r.Fill(Shape::Intersect(Shape::Polygon({{86, 26}, {92, 26}, {68, 104}, {62, 104}}), cargo), WithAlpha(kWhite, 0.35f));
  }
  r.Fill(Shape::Circle({148, 38}, 4), Hex("#FFF6C0"));
  for (vec2 w : {vec2(40, 24), vec2(124, 24)}) {
    r.Fill(Shape::Circle(w, 17), kInk);
    r.Fill(Shape::Circle(w, 7), kSteel);
  }
  if (sparkles) {
    const vec2 at[] = {{30, 80}, {86, 88}, {60, 40}, {140, 102}};
    const float size[] = {11, 8, 7, 12};
    for (int i = 0; i < 4; ++i) {
      // `at` and `size` are read in step, one entry per star. An inner radius of 0.3 times the
      // outer makes slim four-pointed glints; size 11 gives 3.3.
      const Shape star = Shape::Star(at[i], size[i], size[i] * 0.3f, 4, 90);
      r.Fill(Shape::Offset(star, 2), WithAlpha(kGoldRim, 0.8f));
      r.Fill(star, kWhite);
    }
  }
}

// --- settings: the gear that opens the panel, the close button ---------------------------------

void PaintGear(Raster& r) {
  const vec2 c(64, 64);
  r.Fill(Shape::Circle(c, 62), WithAlpha(kInk, 0.5f));
  Shape gear = Shape::Circle(c, 30);
  for (int k = 0; k < 8; ++k) {
    const float a = static_cast<float>(k) * kPi / 4.0f;
    const vec2 along(std::cos(a), std::sin(a)), across(-along.y, along.x);
    // A tooth tapers from half-width 9 to 6.5. It starts at 26, inside the hub's radius of 30, so
    // the union leaves no gap. For k = 2, `along` is (0, 1) and the corners are (73, 90), (70.5,
    // 107), (57.5, 107) and (55, 90).
    gear = Shape::Union(gear, Shape::Polygon({c + along * 26.0f - across * 9.0f, c + along * 43.0f - across * 6.5f,
                                              c + along * 43.0f + across * 6.5f, c + along * 26.0f + across * 9.0f}));
  }
  gear = Shape::Subtract(gear, Shape::Circle(c, 12));
  Shadow(r, gear, {0, -4}, 0.3f, 3);
  // Growing the gear also narrows its hole from radius 12 to 9.5, which puts an ink ring inside it
  // as well.
  r.Fill(Shape::Offset(gear, 2.5f), kInk);
  r.Fill(gear, Gradient(20, kSteel, 108, kWhite));
}

void PaintClose(Raster& r) {
  const vec2 c(64, 64);
  Outlined(r, Shape::Circle(c, 52), Gradient(12, Darker(kRed, 0.12f), 116, Lighter(kRed, 0.2f)), kInk, 6);
  const Shape cross = Shape::Union(Shape::Capsule(c + vec2(-20, -20), c + vec2(20, 20), 8),
                                   Shape::Capsule(c + vec2(-20, 20), c + vec2(20, -20), 8));
  Shadow(r, cross, {0, -3}, 0.25f, 2);
  r.Fill(cross, kWhite);
}

// `ppu` sets how many sprite pixels make up one interface unit. The slice border is left at the
// recipe's default; Sliced sets it.
SpriteRecipe Simple(std::string name, int width, int height, std::function<void(Raster&)> paint, float ppu = 1.0f) {
  SpriteRecipe s;
  s.name = std::move(name);
  s.size = {width, height};
  s.pixelsPerUnit = ppu;
  s.paint = std::move(paint);
  return s;
}

SpriteRecipe Sliced(std::string name, int size, float border, std::function<void(Raster&)> paint) {
  SpriteRecipe s = Simple(std::move(name), size, size, std::move(paint));
  // The same border on all four sides, which suits the square sprites made here.
  s.border = glm::vec4(border);
  return s;
}

// The border has to exceed the radius by more than the one-pixel inset, or the round corners would
// be stretched. The widest case is radius 60 with border 62, which leaves 128 - 124 = 4 pixels in
// the middle to stretch.
SpriteRecipe Button(std::string name, const char* face, const char* lip, const char* rim, float radius = 30.0f,
                  float border = 44.0f, float depth = 10.0f) {
  const ButtonLook look{Hex(face), Hex(lip), Hex(rim), radius, depth};
  // The look is captured by value because the paint function runs after this call has returned.
  return Sliced(std::move(name), 128, border, [look](Raster& r) { PaintButton(r, look); });
}

}  // namespace

std::vector<SpriteRecipe> TownSprites() {
  std::vector<SpriteRecipe> s;
  s.push_back(Sliced("panel", 96, 40, PaintPanel));
  s.push_back(Sliced("panelOutline", 96, 40, PaintPanelOutline));
  s.push_back(Simple("panelRound", 128, 128, PaintPanelRound));
  s.push_back(Simple("coin", 128, 128, PaintCoin));
  s.push_back(Simple("star", 128, 128, PaintStar));
  s.push_back(Simple("crown", 128, 116, PaintCrown));
  // 256 pixels spread over 700 units; the glow is soft enough to be enlarged.
  s.push_back(Simple("shine", 256, 256, PaintShine, 256.0f / 700.0f));
  s.push_back(Simple("bubble", 390, 150, PaintBubble, 0.75f));
  s.push_back(Simple("tipSpeed", 372, 156, PaintTipSpeed, 0.6f));
  s.push_back(Button("buttonQuestion", "#9382F5", "#6A55D0", "#47389A"));
  s.push_back(Button("buttonGreen", "#6DD16A", "#3EA04A", "#2C7339"));
  s.push_back(Button("buttonGrey", "#C3C5D0", "#9296A6", "#6C7080"));
  s.push_back(Button("buttonMonument", "#C77BEA", "#9A4FC6", "#6C2F93"));
  s.push_back(Button("buttonVan", "#FF6E6E", "#D8434C", "#A52D3A", 34.0f));
  s.push_back(Button("buttonHouse", "#FFAA4C", "#E67A2A", "#B2561B", 60.0f, 62.0f, 8.0f));
  s.push_back(Simple("question", 128, 128, PaintQuestion));
  s.push_back(Simple("iconBuy", 96, 96, PaintIconBuy));
  s.push_back(Simple("iconUpgrade", 96, 96, PaintIconUpgrade));
  s.push_back(Simple("iconLawnmower", 128, 128, PaintIconLawnmower));
  s.push_back(Simple("iconPostman", 128, 128, PaintIconPostman));
  s.push_back(Simple("iconBiker", 128, 128, PaintIconBiker));
  s.push_back(Simple("iconTaxi", 128, 128, PaintIconTaxi));
  const char* vanColours[] = {"#FF6B6B", "#FFE45A", "#3CC7B8", "#A97CF0", "#4A9CF0", "#F5B02E", "#F5B02E"};
  // The loop's limit must match the number of colours. Levels 5 and 6 share one gold, and only
  // level 6 gets the stars, which tell them apart.
  for (int level = 0; level < 7; ++level) {
    const vec4 colour = Hex(vanColours[level]);
    const bool gold = level >= 5;
    const bool sparkles = level == 6;
    s.push_back(Simple("van" + std::to_string(level), 160, 118,
                       [colour, gold, sparkles](Raster& r) { PaintVan(r, colour, gold, sparkles); }));
  }
  // Both poses share one painter, canvas and origin, so swapping the sprites moves just the hand
  // and not its frame.
  s.push_back(Simple("handUp", 160, 160, [](Raster& r) { PaintHand(r, {0, 0}, 1.0f, false); }));
  s.push_back(Simple("handDown", 160, 160, [](Raster& r) { PaintHand(r, {0, 0}, 1.0f, true); }));
  s.push_back(Simple("gear", 128, 128, PaintGear));
  s.push_back(Simple("close", 128, 128, PaintClose));
  return s;
}

}  // namespace platform::gles3
