#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"

namespace engine {

/// Maps objects of a cloned template to their clones.
using CloneMap = std::unordered_map<const WorldObject*, WorldObject*>;

/// Resolves the references of one component while a scene loads. Paths starting with '/' are
/// absolute from the scene root; others are relative to the component's own object ("Child",
/// "../Sibling", "." for the object itself). Resolution is deferred until every object exists.
class FieldReader {
 public:
  virtual ~FieldReader() = default;
  /// Reports bad data at the current field; never returns.
  [[noreturn]] virtual void Fail(const std::string& message) const = 0;
  /// Calls `assign` with the object at `path` once all objects exist. A path that resolves to
  /// nothing, or an `assign` that returns a message, fails the load.
  using Assign = std::function<std::string(WorldObject&)>;
  virtual void Defer(std::string path, Assign assign) = 0;
  /// Looks up a named asset of a kind (sprites, meshes, materials); null when none is known.
  virtual const void* Asset(std::string_view kind, std::string_view name) const {
    (void)kind;
    (void)name;
    return nullptr;
  }
};

/// How the values of one field type are read from scene JSON and written back. Kinds are
/// static objects, one per type (`FieldCodec<T>::Kind()`), and `field` points at a value of that
/// type. Their JSON side is compiled once, in FieldKinds.cpp, so that no header needs more of the
/// JSON library than its forward declarations: the templates here only hand it the typed pieces
/// (element access, names, lookups).
class FieldKind {
 public:
  explicit FieldKind(const char* name) : _name(name) {}
  FieldKind(const FieldKind&) = delete;
  FieldKind& operator=(const FieldKind&) = delete;
  virtual ~FieldKind() = default;

  /// What the scene writes for this type, for messages ("integer", "[x, y, z]").
  const char* Name() const { return _name; }
  /// Reads `j` into the value at `field`; bad data fails through `r`.
  virtual void Read(void* field, const nlohmann::json& j, FieldReader& r) const = 0;
  /// The value at `field` as scene JSON.
  virtual nlohmann::json Write(const void* field) const = 0;

 private:
  const char* _name;
};

/// Which kind reads a field type: `static const FieldKind& Kind()`. Reference types also have
/// `kIsReference` (required unless marked optional) and `Remap` (points a clone's copy at the
/// clone's objects). Specialise it for new field types.
template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
/// The kinds of the built-in scalar types, by size (FieldKinds.cpp).
const FieldKind& IntegerKind(std::size_t size, bool isSigned);
const FieldKind& FloatKind(std::size_t size);
const FieldKind& VectorKind(int n);
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static const FieldKind& Kind();
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  static const FieldKind& Kind() { return detail::IntegerKind(sizeof(T), std::is_signed_v<T>); }
};

/// `float` and `double` (a `long double` only where it is a `double`).
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static_assert(sizeof(T) == sizeof(float) || sizeof(T) == sizeof(double));
  static const FieldKind& Kind() { return detail::FloatKind(sizeof(T)); }
};

template <>
struct FieldCodec<std::string> {
  static const FieldKind& Kind();
};

/// [x, y], [x, y, z] or [x, y, z, w]; a four-vector may also be a colour "#RRGGBB" or "#RRGGBBAA".
template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
  static_assert(N >= 2 && N <= 4);
  static const FieldKind& Kind() { return detail::VectorKind(N); }
};

/// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<glm::quat> {
  static const FieldKind& Kind();
};

/// Enumerations list their names through `EnumNames<T>::Get()`: a vector of {value, name}.
template <class T>
struct EnumNames;

/// An enumeration's value as one of its names.
class EnumFieldKind : public FieldKind {
 public:
  EnumFieldKind() : FieldKind("name") {}
  void Read(void* field, const nlohmann::json& j, FieldReader& r) const override;
  nlohmann::json Write(const void* field) const override;

 protected:
  virtual std::size_t Count() const = 0;
  virtual const char* NameAt(std::size_t i) const = 0;
  virtual void Set(void* field, std::size_t i) const = 0;
  virtual bool Is(const void* field, std::size_t i) const = 0;
};

template <class T>
class EnumKind final : public EnumFieldKind {
 protected:
  std::size_t Count() const override { return EnumNames<T>::Get().size(); }
  const char* NameAt(std::size_t i) const override { return EnumNames<T>::Get()[i].second; }
  void Set(void* field, std::size_t i) const override { *static_cast<T*>(field) = EnumNames<T>::Get()[i].first; }
  bool Is(const void* field, std::size_t i) const override {
    return *static_cast<const T*>(field) == EnumNames<T>::Get()[i].first;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static const FieldKind& Kind() {
    static const EnumKind<T> kind;
    return kind;
  }
};

/// Object references: a path, or null for none.
template <>
struct FieldCodec<WorldObject*> {
  static constexpr bool kIsReference = true;
  static const FieldKind& Kind();
  static void Remap(WorldObject*& v, const CloneMap& map) {
    if (auto it = map.find(v); it != map.end()) v = it->second;
  }
};

template <>
struct FieldCodec<Transform*> {
  static constexpr bool kIsReference = true;
  static const FieldKind& Kind();
  static void Remap(Transform*& v, const CloneMap& map) {
    if (v == nullptr) return;
    if (auto it = map.find(&v->Object()); it != map.end()) v = &it->second->GetTransform();
  }
};

/// The name a component type is registered under, for messages.
std::string ComponentTypeName(std::type_index type);

/// A reference to a component: the path of an object that has a component of the type.
class ComponentFieldKind : public FieldKind {
 public:
  explicit ComponentFieldKind(std::type_index type) : FieldKind("object path"), _type(type) {}
  void Read(void* field, const nlohmann::json& j, FieldReader& r) const override;
  nlohmann::json Write(const void* field) const override;

 protected:
  /// Points the field at `object`'s component of the type, or at none; false for none.
  virtual bool Assign(void* field, WorldObject& object) const = 0;
  virtual void Clear(void* field) const = 0;
  virtual const Component* Get(const void* field) const = 0;

 private:
  std::type_index _type;
};

template <class T>
class ComponentKind final : public ComponentFieldKind {
 public:
  ComponentKind() : ComponentFieldKind(std::type_index(typeid(T))) {}

 protected:
  bool Assign(void* field, WorldObject& object) const override {
    T*& slot = *static_cast<T**>(field);
    slot = object.GetComponent<T>();
    return slot != nullptr;
  }
  void Clear(void* field) const override { *static_cast<T**>(field) = nullptr; }
  const Component* Get(const void* field) const override { return *static_cast<T* const*>(field); }
};

/// Component references: the path of an object that has a component of the field's type.
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr bool kIsReference = true;
  static const FieldKind& Kind() {
    static const ComponentKind<T> kind;
    return kind;
  }
  static void Remap(T*& v, const CloneMap& map) {
    if (v == nullptr) return;
    if (auto it = map.find(&v->Object()); it != map.end()) v = it->second->template GetComponent<T>();
  }
};

/// A field that names something the scene loader looks up (a material, a mesh): a name, or
/// null for none. `Name()` says what ("material name").
class NamedFieldKind : public FieldKind {
 public:
  using FieldKind::FieldKind;
  void Read(void* field, const nlohmann::json& j, FieldReader& r) const override;
  nlohmann::json Write(const void* field) const override;

 protected:
  virtual void Clear(void* field) const = 0;
  /// Looks `name` up and stores what it names; an unknown name fails through `r`.
  virtual void Assign(void* field, const std::string& name, FieldReader& r) const = 0;
  /// The name of what the field holds, or null for none.
  virtual const std::string* NameOf(const void* field) const = 0;
};

/// Arrays of any field type.
class ArrayFieldKind : public FieldKind {
 public:
  explicit ArrayFieldKind(const FieldKind& element) : FieldKind("array"), _element(element) {}
  void Read(void* field, const nlohmann::json& j, FieldReader& r) const override;
  nlohmann::json Write(const void* field) const override;

 protected:
  virtual std::size_t Size(const void* field) const = 0;
  /// Replaces the contents with `n` default values.
  virtual void Reset(void* field, std::size_t n) const = 0;
  virtual void* At(void* field, std::size_t i) const = 0;
  virtual const void* At(const void* field, std::size_t i) const = 0;

 private:
  const FieldKind& _element;
};

template <class T>
class ArrayKind final : public ArrayFieldKind {
 public:
  ArrayKind() : ArrayFieldKind(FieldCodec<T>::Kind()) {}

 protected:
  std::size_t Size(const void* field) const override { return static_cast<const std::vector<T>*>(field)->size(); }
  void Reset(void* field, std::size_t n) const override { static_cast<std::vector<T>*>(field)->assign(n, T{}); }
  void* At(void* field, std::size_t i) const override { return &(*static_cast<std::vector<T>*>(field))[i]; }
  const void* At(const void* field, std::size_t i) const override {
    return &(*static_cast<const std::vector<T>*>(field))[i];
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static const FieldKind& Kind() {
    static const ArrayKind<T> kind;
    return kind;
  }
  static void Remap(std::vector<T>& v, const CloneMap& map) {
    if constexpr (requires(T & e) { FieldCodec<T>::Remap(e, map); }) {
      for (T& e : v) FieldCodec<T>::Remap(e, map);
    }
  }
};

/// A pointer to a member (a field or a method) of some component type, kept as its bytes, so that
/// the tables of every type share one plain struct; the typed function it is kept beside reads it
/// back as what it was. (Not a `std::function`: each of those carries its own type's name, and a
/// game has hundreds of fields.)
class MemberBytes {
 public:
  template <class M>
  static MemberBytes Of(M member) {
    static_assert(std::is_member_pointer_v<M> && sizeof(M) <= kSize && std::is_trivially_copyable_v<M>);
    MemberBytes b;
    std::memcpy(b._bytes, &member, sizeof(M));
    return b;
  }
  template <class M>
  M As() const {
    M member;
    std::memcpy(&member, _bytes, sizeof(M));
    return member;
  }

 private:
  using Widest = void (Component::*)();
  static constexpr std::size_t kSize = sizeof(Widest);
  alignas(Widest) unsigned char _bytes[kSize] = {};
};

/// One designer-set field of a component type.
struct FieldInfo {
  std::string name;
  std::string typeName;
  bool required = false;
  /// How the field's values read from and write to scene JSON.
  const FieldKind* kind = nullptr;
  /// The member, and the functions made for its component and field types that use it.
  MemberBytes member;
  void* (*address)(Component& c, const MemberBytes& member) = nullptr;
  void (*copy)(const Component& from, Component& to, const CloneMap& map, const MemberBytes& member) = nullptr;

  /// The field inside `c`, a component of the table's type.
  void* Address(Component& c) const { return address(c, member); }
  /// Copies the field from `from` to `to` for a clone, references remapped through `map`.
  void Copy(const Component& from, Component& to, const CloneMap& map) const { copy(from, to, map, member); }
  /// Reads `j` into the field of `c`; bad data fails through `r`.
  void Read(Component& c, const nlohmann::json& j, FieldReader& r) const;
  /// The field of `c` as scene JSON.
  nlohmann::json Write(const Component& c) const;
};

/// An operation of a component type callable by name (`FieldTable::Operation`).
struct NamedOperation {
  std::string name;
  void (*call)(Component& c, const MemberBytes& method) = nullptr;
  MemberBytes method;

  void operator()(Component& c) const { call(c, method); }
};

/// The designer-set fields of component type C, declared once next to the class:
///
///   static void Describe(engine::FieldTable<Star>& t) {
///     t.Field("pickUpTime", &Star::pickUpTime).Field("trail", &Star::trail).Optional();
///   }
///
/// Values are optional (a missing field keeps the constructor's value); references are required
/// unless marked `Optional()`. The same table drives loading, validation, cloning and the
/// debug inspector.
template <class C>
class FieldTable {
 public:
  /// `member` may belong to C or to one of its bases.
  template <class T, class Owner>
    requires std::is_base_of_v<Owner, C>
  FieldTable& Field(std::string name, T Owner::*member) {
    using Codec = FieldCodec<T>;
    FieldInfo f;
    f.name = std::move(name);
    f.kind = &Codec::Kind();
    f.typeName = f.kind->Name();
    f.required = IsReference<T>();
    f.member = MemberBytes::Of(member);
    f.address = &AddressOf<T, Owner>;
    f.copy = &CopyOf<T, Owner>;
    _fields.push_back(std::move(f));
    return *this;
  }
  /// An operation others may call by name (animation events): `method` takes no arguments.
  template <class Owner>
    requires std::is_base_of_v<Owner, C>
  FieldTable& Operation(std::string name, void (Owner::*method)()) {
    _operations.push_back({std::move(name), &CallOf<Owner>, MemberBytes::Of(method)});
    return *this;
  }

  /// Adds fields described elsewhere (a base class's table, built where its types are complete).
  FieldTable& Append(std::vector<FieldInfo> fields) {
    for (FieldInfo& f : fields) _fields.push_back(std::move(f));
    return *this;
  }

  /// The field declared last may be left out of the scene.
  FieldTable& Optional() {
    if (!_fields.empty()) _fields.back().required = false;
    return *this;
  }
  /// The field declared last must be present in the scene.
  FieldTable& Required() {
    if (!_fields.empty()) _fields.back().required = true;
    return *this;
  }

  std::vector<FieldInfo> Take() { return std::move(_fields); }
  std::vector<NamedOperation> TakeOperations() { return std::move(_operations); }

 private:
  template <class T, class Owner>
  static void* AddressOf(Component& c, const MemberBytes& member) {
    return &(static_cast<C&>(c).*member.As<T Owner::*>());
  }
  template <class T, class Owner>
  static void CopyOf(const Component& from, Component& to, const CloneMap& map, const MemberBytes& member) {
    const auto m = member.As<T Owner::*>();
    T& dst = static_cast<C&>(to).*m;
    dst = static_cast<const C&>(from).*m;
    if constexpr (requires(T & v) { FieldCodec<T>::Remap(v, map); }) FieldCodec<T>::Remap(dst, map);
  }
  template <class Owner>
  static void CallOf(Component& c, const MemberBytes& method) {
    (static_cast<C&>(c).*method.As<void (Owner::*)()>())();
  }
  template <class T>
  static constexpr bool IsReference() {
    if constexpr (requires { FieldCodec<T>::kIsReference; }) {
      return FieldCodec<T>::kIsReference;
    } else {
      return false;
    }
  }
  std::vector<FieldInfo> _fields;
  std::vector<NamedOperation> _operations;
};

}  // namespace engine
