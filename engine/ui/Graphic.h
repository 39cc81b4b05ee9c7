#pragma once

#include <string>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// Something drawn on a canvas: a colour, a tint set by its button, and whether hit tests see it.
class Graphic : public Component {
 public:
  glm::vec4 color{1.0f};
  /// Hit tests (clicks, the pointer-over-interface test) see this element.
  bool raycastTarget = true;

  /// The colour drawn: `color` times the tint.
  glm::vec4 EffectiveColor() const { return color * _tint; }
  glm::vec4 Tint() const { return _tint; }
  void SetTint(const glm::vec4& tint) { _tint = tint; }
  glm::vec4 Color() const { return color; }
  void SetColor(const glm::vec4& c) { color = c; }

 private:
  glm::vec4 _tint{1.0f};
};

/// A picture on a canvas: a named sprite (drawn by the renderer) or a plain colour.
class Image : public Graphic {
 public:
  /// The sprite's name; empty draws a plain rectangle of `color`.
  std::string sprite;
  /// Keep the sprite's proportions inside the rectangle.
  bool preserveAspect = false;
  /// The drawn fraction of a radial fill, 1 for a whole picture.
  float fillAmount = 1.0f;

  static void Describe(FieldTable<Image>& t);

  const std::string& Sprite() const { return sprite; }
  void SetSprite(std::string name) { sprite = std::move(name); }
};

enum class TextAlignment { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

template <>
struct EnumNames<TextAlignment> {
  static const std::vector<std::pair<TextAlignment, const char*>>& Get();
};

/// Text, on a canvas (inside its rectangle) or placed in the world (at its transform, facing the
/// camera, `fontSize` in world units per line).
class Label : public Graphic {
 public:
  Label() { raycastTarget = false; }

  std::string text;
  float fontSize = 36.0f;
  TextAlignment alignment = TextAlignment::Center;
  /// Outline thickness in canvas units (world units for world labels); 0 for none.
  float outlineWidth = 0.0f;
  glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool bold = true;

  static void Describe(FieldTable<Label>& t);

  const std::string& Text() const { return text; }
  void SetText(std::string value) { text = std::move(value); }
};

}  // namespace engine
