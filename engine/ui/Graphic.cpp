/*
 * Lists the named fields of Image and Label in their field tables and pairs each TextAlignment
 * value with its text name. Both Describe methods first call a shared template for the two fields
 * they inherit from Graphic.
 */
#include "engine/ui/Graphic.h"

namespace engine {

namespace {
// A template is needed because the field tables of Image and Label are unrelated types, even
// though the members belong to their common base.
template <class T>
void DescribeGraphic(FieldTable<T>& t) {
  t.Field("color", &T::color).Field("raycastTarget", &T::raycastTarget);
}
}  // namespace

void Image::Describe(FieldTable<Image>& t) {
  DescribeGraphic(t);
  t.Field("sprite", &Image::sprite).Field("preserveAspect", &Image::preserveAspect).Field("fillAmount", &Image::fillAmount);
}

const std::vector<std::pair<TextAlignment, const char*>>& EnumNames<TextAlignment>::Get() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<std::pair<TextAlignment, const char*>> names = {
      {TextAlignment::TopLeft, "TopLeft"},       {TextAlignment::Top, "Top"},
      {TextAlignment::TopRight, "TopRight"},     {TextAlignment::Left, "Left"},
      {TextAlignment::Center, "Center"},         {TextAlignment::Right, "Right"},
      {TextAlignment::BottomLeft, "BottomLeft"}, {TextAlignment::Bottom, "Bottom"},
      {TextAlignment::BottomRight, "BottomRight"},
  };
  return names;
}

void Label::Describe(FieldTable<Label>& t) {
  DescribeGraphic(t);
  t.Field("text", &Label::text)
      .Field("fontSize", &Label::fontSize)
      .Field("alignment", &Label::alignment)
      .Field("outlineWidth", &Label::outlineWidth)
      .Field("outlineColor", &Label::outlineColor)
      .Field("bold", &Label::bold);
}

}  // namespace engine
