#pragma once

#include <cmath>
#include <cstdint>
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
#include <nlohmann/json.hpp>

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

/// How a field type is read from scene JSON, written back and fixed up in a clone. Specialise it
/// for new field types.
template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
inline const char* JsonTypeName(const nlohmann::json& j) { return j.type_name(); }
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static constexpr const char* Name() { return "bool"; }
  static void Read(bool& out, const nlohmann::json& j, FieldReader& r) {
    if (!j.is_boolean()) r.Fail(std::string("expected true or false, found ") + detail::JsonTypeName(j));
    out = j.get<bool>();
  }
  static nlohmann::json Write(const bool& v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr const char* Name() { return "integer"; }
  static void Read(T& out, const nlohmann::json& j, FieldReader& r) {
    if (j.is_number_integer() || j.is_number_unsigned()) {
      if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) r.Fail("integer out of range");
        out = static_cast<T>(v);
        return;
      }
      const auto v = j.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        r.Fail("integer out of range");
      }
      out = static_cast<T>(v);
      return;
    }
    r.Fail(std::string("expected an integer, found ") + detail::JsonTypeName(j));
  }
  static nlohmann::json Write(const T& v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr const char* Name() { return "number"; }
  static void Read(T& out, const nlohmann::json& j, FieldReader& r) {
    if (!j.is_number()) r.Fail(std::string("expected a number, found ") + detail::JsonTypeName(j));
    out = static_cast<T>(j.get<double>());
  }
  static nlohmann::json Write(const T& v) { return v; }
};

template <>
struct FieldCodec<std::string> {
  static constexpr const char* Name() { return "string"; }
  static void Read(std::string& out, const nlohmann::json& j, FieldReader& r) {
    if (!j.is_string()) r.Fail(std::string("expected a string, found ") + detail::JsonTypeName(j));
    out = j.get<std::string>();
  }
  static nlohmann::json Write(const std::string& v) { return v; }
};

template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static constexpr const char* Name() { return N == 2 ? "[x, y]" : N == 3 ? "[x, y, z]" : "[x, y, z, w]"; }
  static void Read(V& out, const nlohmann::json& j, FieldReader& r) {
    if constexpr (N == 4) {
      if (j.is_string()) {
        ReadHexColour(out, j.get<std::string>(), r);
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
  static nlohmann::json Write(const V& v) {
    nlohmann::json a = nlohmann::json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
  /// "#RRGGBB" or "#RRGGBBAA" as a colour.
  static void ReadHexColour(V& out, const std::string& s, FieldReader& r) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') r.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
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
    out = V(1.0f);
    out[0] = hex(1);
    out[1] = hex(3);
    out[2] = hex(5);
    out[3] = s.size() == 9 ? hex(7) : 1.0f;
  }
};

/// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<glm::quat> {
  static constexpr const char* Name() { return "[x, y, z] degrees"; }
  static void Read(glm::quat& out, const nlohmann::json& j, FieldReader& r) {
    glm::vec3 e(0.0f);
    FieldCodec<glm::vec3>::Read(e, j, r);
    out = EulerToQuat(e);
  }
  static nlohmann::json Write(const glm::quat& q) { return FieldCodec<glm::vec3>::Write(QuatToEuler(q)); }
};

/// Enumerations list their names through `EnumNames<T>::Get()`: a vector of {value, name}.
template <class T>
struct EnumNames;

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr const char* Name() { return "name"; }
  static void Read(T& out, const nlohmann::json& j, FieldReader& r) {
    std::string known;
    for (const auto& [value, name] : EnumNames<T>::Get()) {
      if (j.is_string() && j.get<std::string>() == name) {
        out = value;
        return;
      }
      known += known.empty() ? "" : ", ";
      known += '"' + std::string(name) + '"';
    }
    r.Fail("expected one of " + known);
  }
  static nlohmann::json Write(const T& v) {
    for (const auto& [value, name] : EnumNames<T>::Get()) {
      if (value == v) return std::string(name);
    }
    return nullptr;
  }
};

/// Object references: a path, or null for none.
template <>
struct FieldCodec<WorldObject*> {
  static constexpr const char* Name() { return "object path"; }
  static constexpr bool kIsReference = true;
  static void Read(WorldObject*& out, const nlohmann::json& j, FieldReader& r) {
    if (j.is_null()) {
      out = nullptr;
      return;
    }
    if (!j.is_string()) r.Fail("expected an object path");
    WorldObject** slot = &out;
    r.Defer(j.get<std::string>(), [slot](WorldObject& o) {
      *slot = &o;
      return std::string();
    });
  }
  static nlohmann::json Write(WorldObject* const& v) { return v ? nlohmann::json(v->Path()) : nlohmann::json(); }
  static void Remap(WorldObject*& v, const CloneMap& map) {
    if (auto it = map.find(v); it != map.end()) v = it->second;
  }
};

template <>
struct FieldCodec<Transform*> {
  static constexpr const char* Name() { return "object path"; }
  static constexpr bool kIsReference = true;
  static void Read(Transform*& out, const nlohmann::json& j, FieldReader& r) {
    if (j.is_null()) {
      out = nullptr;
      return;
    }
    if (!j.is_string()) r.Fail("expected an object path");
    Transform** slot = &out;
    r.Defer(j.get<std::string>(), [slot](WorldObject& o) {
      *slot = &o.GetTransform();
      return std::string();
    });
  }
  static nlohmann::json Write(Transform* const& v) {
    return v ? nlohmann::json(v->Object().Path()) : nlohmann::json();
  }
  static void Remap(Transform*& v, const CloneMap& map) {
    if (v == nullptr) return;
    if (auto it = map.find(&v->Object()); it != map.end()) v = &it->second->GetTransform();
  }
};

/// The name a component type is registered under, for messages.
std::string ComponentTypeName(std::type_index type);

/// Component references: the path of an object that has a component of the field's type.
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr const char* Name() { return "object path"; }
  static constexpr bool kIsReference = true;
  static void Read(T*& out, const nlohmann::json& j, FieldReader& r) {
    if (j.is_null()) {
      out = nullptr;
      return;
    }
    if (!j.is_string()) r.Fail("expected an object path");
    T** slot = &out;
    const std::string path = j.get<std::string>();
    r.Defer(path, [slot, path](WorldObject& o) {
      *slot = o.GetComponent<T>();
      return *slot != nullptr ? std::string() : "the object at \"" + path + "\" has no " + ComponentTypeName(std::type_index(typeid(T)));
    });
  }
  static nlohmann::json Write(T* const& v) {
    return v ? nlohmann::json(v->Object().Path()) : nlohmann::json();
  }
  static void Remap(T*& v, const CloneMap& map) {
    if (v == nullptr) return;
    if (auto it = map.find(&v->Object()); it != map.end()) v = it->second->template GetComponent<T>();
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static constexpr const char* Name() { return "array"; }
  static void Read(std::vector<T>& out, const nlohmann::json& j, FieldReader& r) {
    if (!j.is_array()) r.Fail(std::string("expected an array, found ") + detail::JsonTypeName(j));
    // Deferred reference fills write through element addresses, so size the vector once.
    out.assign(j.size(), T{});
    for (std::size_t i = 0; i < j.size(); ++i) FieldCodec<T>::Read(out[i], j[i], r);
  }
  static nlohmann::json Write(const std::vector<T>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const T& e : v) a.push_back(FieldCodec<T>::Write(e));
    return a;
  }
  static void Remap(std::vector<T>& v, const CloneMap& map) {
    if constexpr (requires(T & e) { FieldCodec<T>::Remap(e, map); }) {
      for (T& e : v) FieldCodec<T>::Remap(e, map);
    }
  }
};

/// One designer-set field of a component type.
struct FieldInfo {
  std::string name;
  std::string typeName;
  bool required = false;
  std::function<void(Component&, const nlohmann::json&, FieldReader&)> read;
  std::function<void(const Component& from, Component& to, const CloneMap&)> copy;
  std::function<nlohmann::json(const Component&)> write;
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
    f.typeName = Codec::Name();
    f.required = IsReference<T>();
    f.read = [member](Component& c, const nlohmann::json& j, FieldReader& r) {
      Codec::Read(static_cast<C&>(c).*member, j, r);
    };
    f.copy = [member](const Component& from, Component& to, const CloneMap& map) {
      T& dst = static_cast<C&>(to).*member;
      dst = static_cast<const C&>(from).*member;
      if constexpr (requires(T & v) { Codec::Remap(v, map); }) Codec::Remap(dst, map);
    };
    f.write = [member](const Component& c) { return Codec::Write(static_cast<const C&>(c).*member); };
    _fields.push_back(std::move(f));
    return *this;
  }
  /// An operation others may call by name (animation events): `method` takes no arguments.
  template <class Owner>
    requires std::is_base_of_v<Owner, C>
  FieldTable& Operation(std::string name, void (Owner::*method)()) {
    _operations.push_back({std::move(name), [method](Component& c) { (static_cast<C&>(c).*method)(); }});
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
  using NamedOperation = std::pair<std::string, std::function<void(Component&)>>;
  std::vector<NamedOperation> TakeOperations() { return std::move(_operations); }

 private:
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
