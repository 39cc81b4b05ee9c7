// The JSON side of the field kinds: the one place, with the scene loader, where designer fields
// meet the JSON library. Headers declare the kinds against nlohmann's forward declarations only.

#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/FieldTable.h"

namespace engine {

namespace {

using nlohmann::json;

/// Numbers are copied in and out as bytes: one kind serves every type of a size and signedness
/// (`long` and `long long` alike).
template <class T>
T Load(const void* field) {
  // Copying the bytes avoids reading the field through a pointer to a different type, which `long`
  // and `long long` are even at equal size.
  T v;
  std::memcpy(&v, field, sizeof v);
  return v;
}

// `T` must have exactly the field's size, or the copy would write past it or leave part of it
// unset; `IntegerKind` and `FloatKind` choose by size for this reason.
template <class T>
void Store(void* field, T v) {
  std::memcpy(field, &v, sizeof v);
}

class BoolKind final : public FieldKind {
 public:
  BoolKind() : FieldKind("bool") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    // The readers here rely on `Fail` not returning: what follows a failed check assumes that the
    // check held.
    if (!j.is_boolean()) r.Fail(std::string("expected true or false, found ") + j.type_name());
    *static_cast<bool*>(field) = j.get<bool>();
  }
  json Write(const void* field) const override { return *static_cast<const bool*>(field); }
};

// Reads and writes integers of one width and signedness, refusing values that `T` cannot hold
// instead of cutting them down.
template <class T>
class IntegerKindOf final : public FieldKind {
 public:
  IntegerKindOf() : FieldKind("integer") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    // A number written with a fraction, even 3.0, is a float to the JSON library and is refused.
    if (j.is_number_integer() || j.is_number_unsigned()) {
      // The parser stores non-negative integers as unsigned and negative ones as signed, so the
      // two are checked apart. For an 8-bit signed field, 200 is above 127 and fails here, while
      // -129 fails in the signed check below.
      if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) r.Fail("integer out of range");
        Store(field, static_cast<T>(v));
        return;
      }
      const auto v = j.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        r.Fail("integer out of range");
      }
      Store(field, static_cast<T>(v));
      return;
    }
    r.Fail(std::string("expected an integer, found ") + j.type_name());
  }
  json Write(const void* field) const override { return Load<T>(field); }
};

// Accepts integers as well as fractions, so a designer may write 2 for 2.0.
template <class T>
class FloatKindOf final : public FieldKind {
 public:
  FloatKindOf() : FieldKind("number") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    if (!j.is_number()) r.Fail(std::string("expected a number, found ") + j.type_name());
    // Goes through `double` and is then rounded to `T`. A `float` read from 0.1 is written back as
    // about 0.100000001, which reads as the same `float` again.
    Store(field, static_cast<T>(j.get<double>()));
  }
  json Write(const void* field) const override { return Load<T>(field); }
};

class StringKind final : public FieldKind {
 public:
  StringKind() : FieldKind("string") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    if (!j.is_string()) r.Fail(std::string("expected a string, found ") + j.type_name());
    *static_cast<std::string*>(field) = j.get<std::string>();
  }
  json Write(const void* field) const override { return *static_cast<const std::string*>(field); }
};

/// "#RRGGBB" or "#RRGGBBAA" as a colour.
glm::vec4 ReadHexColour(const std::string& s, FieldReader& r) {
  // The length is checked first, so the digit pairs read below lie inside the string.
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') r.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  // Turns the two digits at `at` into 0 to 1. In "#FF8000" the pairs give 255, 128 and 0, so the
  // colour is about (1.0, 0.502, 0.0), with alpha 1.0 because there is no fourth pair.
  auto hex = [&](std::size_t at) {
    int v = 0;
    for (std::size_t k = at; k < at + 2; ++k) {
      const char c = s[k];
      v *= 16;
      if (c >= '0' && c <= '9') v += c - '0';
      else if (c >= 'a' && c <= 'f') v += c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v += c - 'A' + 10;
      else r.Fail("expected hexadecimal digits in the colour");
    }
    return static_cast<float>(v) / 255.0f;
  };
  return glm::vec4(hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f);
}

// One kind for vectors of 2, 3 and 4 floats, written as a JSON array of exactly that length.
template <int N>
class VectorKindOf final : public FieldKind {
 public:
  using V = glm::vec<N, float, glm::defaultp>;
  VectorKindOf() : FieldKind(N == 2 ? "[x, y]" : N == 3 ? "[x, y, z]" : "[x, y, z, w]") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    V& out = *static_cast<V*>(field);
    // Colours are stored as 4-vectors, so that size alone also takes a hex string. `Write` gives
    // the array form even if the value was read from a string.
    if constexpr (N == 4) {
      if (j.is_string()) {
        out = ReadHexColour(j.get<std::string>(), r);
        return;
      }
    }
    if (!j.is_array() || j.size() != static_cast<std::size_t>(N)) {
      r.Fail(std::string("expected an array of ") + std::to_string(N) + " numbers");
    }
    for (int i = 0; i < N; ++i) {
      if (!j[static_cast<std::size_t>(i)].is_number()) r.Fail("expected only numbers in the array");
      out[i] = j[static_cast<std::size_t>(i)].get<float>();
    }
  }
  json Write(const void* field) const override {
    const V& v = *static_cast<const V*>(field);
    json a = json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
};

// Scenes give a rotation as three angles while the field holds a quaternion. The angles pass
// through the 3-vector kind, which brings its checks and messages along. Those written back are
// worked out from the quaternion, so they can differ from the ones read and still mean the same
// rotation.
class RotationKind final : public FieldKind {
 public:
  RotationKind() : FieldKind("[x, y, z] degrees") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    glm::vec3 e(0.0f);
    detail::VectorKind(3).Read(&e, j, r);
    *static_cast<glm::quat*>(field) = EulerToQuat(e);
  }
  json Write(const void* field) const override {
    const glm::vec3 e = QuatToEuler(*static_cast<const glm::quat*>(field));
    return detail::VectorKind(3).Write(&e);
  }
};

/// The path an object reference names, or none for null.
std::optional<std::string> PathIn(const json& j, FieldReader& r) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_string()) r.Fail("expected an object path");
  return j.get<std::string>();
}

// The reverse of `PathIn`: no object becomes JSON null, which reads back as a null reference.
json PathOf(const WorldObject* o) { return o != nullptr ? json(o->Path()) : json(); }

class ObjectKind final : public FieldKind {
 public:
  ObjectKind() : FieldKind("object path") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    auto** slot = static_cast<WorldObject**>(field);
    const std::optional<std::string> path = PathIn(j, r);
    if (!path) {
      *slot = nullptr;
      return;
    }
    // The callback gets the object the path leads to and returns an error text, empty for success.
    // It keeps the address of the field, so the field must stay where it is until the callback has
    // run.
    r.Defer(*path, [slot](WorldObject& o) {
      *slot = &o;
      return std::string();
    });
  }
  json Write(const void* field) const override { return PathOf(*static_cast<WorldObject* const*>(field)); }
};

// A transform is named by the path of its object, so the JSON looks the same as for an object
// reference and the field's type decides which pointer is stored.
class TransformKind final : public FieldKind {
 public:
  TransformKind() : FieldKind("object path") {}
  void Read(void* field, const json& j, FieldReader& r) const override {
    auto** slot = static_cast<Transform**>(field);
    const std::optional<std::string> path = PathIn(j, r);
    if (!path) {
      *slot = nullptr;
      return;
    }
    r.Defer(*path, [slot](WorldObject& o) {
      *slot = &o.GetTransform();
      return std::string();
    });
  }
  json Write(const void* field) const override {
    const Transform* t = *static_cast<Transform* const*>(field);
    return PathOf(t != nullptr ? &t->Object() : nullptr);
  }
};

}  // namespace

namespace detail {

// Picks the shared kind by width and signedness, so distinct C++ types of equal layout use one
// instance. The kinds hold no per-field state and are returned by reference to static objects. A
// width outside 1, 2, 4 and 8 throws.
const FieldKind& IntegerKind(std::size_t size, bool isSigned) {
  static const IntegerKindOf<std::int8_t> i8;
  static const IntegerKindOf<std::int16_t> i16;
  static const IntegerKindOf<std::int32_t> i32;
  static const IntegerKindOf<std::int64_t> i64;
  static const IntegerKindOf<std::uint8_t> u8;
  static const IntegerKindOf<std::uint16_t> u16;
  static const IntegerKindOf<std::uint32_t> u32;
  static const IntegerKindOf<std::uint64_t> u64;
  switch (size) {
    // The two operands are unrelated classes, so one is cast to the base to give the conditional a
    // common type.
    case 1: return isSigned ? static_cast<const FieldKind&>(i8) : u8;
    case 2: return isSigned ? static_cast<const FieldKind&>(i16) : u16;
    case 4: return isSigned ? static_cast<const FieldKind&>(i32) : u32;
    case 8: return isSigned ? static_cast<const FieldKind&>(i64) : u64;
    default: throw std::logic_error("no field kind for integers of " + std::to_string(size) + " bytes");
  }
}

const FieldKind& FloatKind(std::size_t size) {
  static const FloatKindOf<float> f;
  static const FloatKindOf<double> d;
  if (size == sizeof(float)) return f;
  if (size == sizeof(double)) return d;
  // Reached by a type such as a 16-byte `long double`.
  throw std::logic_error("no field kind for numbers of " + std::to_string(size) + " bytes");
}

// `n` must be 2, 3 or 4; other values are not rejected and get the 4-vector kind.
const FieldKind& VectorKind(int n) {
  static const VectorKindOf<2> v2;
  static const VectorKindOf<3> v3;
  static const VectorKindOf<4> v4;
  return n == 2 ? static_cast<const FieldKind&>(v2) : n == 3 ? static_cast<const FieldKind&>(v3) : v4;
}

}  // namespace detail

// As in the codecs below, the kind is made at the first call, so field tables can refer to it at
// whatever point of start-up they are built.
const FieldKind& FieldCodec<bool>::Kind() {
  static const BoolKind kind;
  return kind;
}

const FieldKind& FieldCodec<std::string>::Kind() {
  static const StringKind kind;
  return kind;
}

const FieldKind& FieldCodec<glm::quat>::Kind() {
  static const RotationKind kind;
  return kind;
}

const FieldKind& FieldCodec<WorldObject*>::Kind() {
  static const ObjectKind kind;
  return kind;
}

const FieldKind& FieldCodec<Transform*>::Kind() {
  static const TransformKind kind;
  return kind;
}

// Compares the JSON string with the names in table order and stores the first match. The names
// passed on the way are gathered for the message, as in: expected one of "A", "B". A value that is
// not a string matches nothing and ends in the same message.
void EnumFieldKind::Read(void* field, const json& j, FieldReader& r) const {
  std::string known;
  for (std::size_t i = 0; i < Count(); ++i) {
    if (j.is_string() && j.get<std::string>() == NameAt(i)) {
      Set(field, i);
      return;
    }
    known += known.empty() ? "" : ", ";
    known += '"' + std::string(NameAt(i)) + '"';
  }
  r.Fail("expected one of " + known);
}

json EnumFieldKind::Write(const void* field) const {
  for (std::size_t i = 0; i < Count(); ++i) {
    if (Is(field, i)) return std::string(NameAt(i));
  }
  // The field holds a value that has no name in the table.
  return nullptr;
}

void ComponentFieldKind::Read(void* field, const json& j, FieldReader& r) const {
  const std::optional<std::string> found = PathIn(j, r);
  if (!found) {
    Clear(field);
    return;
  }
  const std::string& path = *found;
  // `path` is captured by copy because the callback may run after this function has returned;
  // `this` and `field` are plain pointers and must still be valid then. `Assign` reports whether
  // the object has the wanted component, and if not the returned text becomes the error, such as:
  // the object at "Hud/Play" has no Button.
  r.Defer(path, [this, field, path](WorldObject& o) {
    return Assign(field, o) ? std::string() : "the object at \"" + path + "\" has no " + ComponentTypeName(_type);
  });
}

json ComponentFieldKind::Write(const void* field) const {
  const Component* c = Get(field);
  return PathOf(c != nullptr ? &c->Object() : nullptr);
}

// Null clears the field and a string is handed to `Assign` together with the reader, so the
// derived kind can report a name it does not accept.
void NamedFieldKind::Read(void* field, const json& j, FieldReader& r) const {
  if (j.is_null()) {
    Clear(field);
    return;
  }
  if (!j.is_string()) r.Fail(std::string("expected a ") + Name());
  Assign(field, j.get<std::string>(), r);
}

json NamedFieldKind::Write(const void* field) const {
  const std::string* name = NameOf(field);
  return name != nullptr ? json(*name) : json();
}

// Null is refused here, unlike for references; an empty list is written as an empty array.
void ArrayFieldKind::Read(void* field, const json& j, FieldReader& r) const {
  if (!j.is_array()) r.Fail(std::string("expected an array, found ") + j.type_name());
  // Deferred reference fills write through element addresses, so size the array once.
  Reset(field, j.size());
  for (std::size_t i = 0; i < j.size(); ++i) _element.Read(At(field, i), j[i], r);
}

// Elements are written in index order by the element kind, so an array of references becomes an
// array of paths and nulls.
json ArrayFieldKind::Write(const void* field) const {
  json a = json::array();
  for (std::size_t i = 0; i < Size(field); ++i) a.push_back(_element.Write(At(field, i)));
  return a;
}

// `c` must be of the component type this field was declared for, since `Address` leads to an
// untyped pointer that the kind casts back.
void FieldInfo::Read(Component& c, const json& j, FieldReader& r) const { kind->Read(Address(c), j, r); }

// `Address` takes a mutable component, hence the cast; the kind's `Write` receives the result as a
// pointer to const.
json FieldInfo::Write(const Component& c) const { return kind->Write(Address(const_cast<Component&>(c))); }

}  // namespace engine
