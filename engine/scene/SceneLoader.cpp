/*
 * Turns scene JSON into live objects in a Scene, with all work for one load held in a Loader.
 * Assets come first (libraries, then the scene's own), then three passes: every object and
 * component is made, then component fields are read, then references are resolved, so a path may
 * name an object that appears later in the text. The passes hand work on through two queues,
 * `_pending` and `_deferred`, whose entries point into JSON and strings that must live until the
 * load ends. Any failure is thrown as an exception after the roots made so far are destroyed. The
 * scene is held in its not-begun state throughout, and active roots are woken only at the end.
 */
#include "engine/scene/SceneLoader.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

namespace {

using nlohmann::json;

/// Deeper than any scene or prefab needs by far (the town nests a few levels).
constexpr int kMaxObjectDepth = 256;
/// More objects than any scene makes by far (the town makes a few hundred): prefabs inside
/// prefabs could otherwise multiply them past what memory holds.
constexpr std::size_t kMaxObjects = 100000;
/// Larger than any scene file by far (the town's is about 100 KB).
constexpr std::size_t kMaxSceneBytes = 16u << 20;

// Checked against the description after prefab expansion, so a misspelled key is caught whether it
// came from the scene, the prefab or an override.
const std::set<std::string> kObjectKeys = {"name",  "tag",        "layer",    "active", "position", "rotation",
                                           "scale", "components", "children", "prefab", "overrides"};

/// Where a piece of JSON came from, for messages.
struct Origin {
  std::string file;
};

// Serves a single load: the object count, roots and queues start empty and are not reset, so a
// second load needs a new Loader.
class Loader {
 public:
  Loader(Scene& scene, std::string file) : _scene(scene), _file(std::move(file)) {}

  // Everything before the `try` only reads JSON and makes no objects, so failures there need no
  // cleanup.
  void Load(std::string_view text) {
    // Tested before parsing, since the parsed tree takes more memory than the text. The limit is
    // 16 * 1,048,576 = 16,777,216 bytes, and a text of exactly that size still passes.
    if (text.size() > kMaxSceneBytes) {
      Fail(_file, "", "", "the scene is " + std::to_string(text.size()) + " bytes, more than a scene may be (" +
                              std::to_string(kMaxSceneBytes) + ")");
    }
    json doc = Parse(text, _file);
    if (!doc.is_object()) Fail(_file, "", "", "expected a JSON object with \"objects\"");
    for (const auto& [key, value] : doc.items()) {
      if (key != "objects" && key != "prefabs" && key != "materials" && key != "meshes" && key != "libraries") {
        Fail(_file, "", "", "unknown key \"" + key + "\"");
      }
    }
    if (doc.contains("libraries")) {
      if (!doc["libraries"].is_array()) Fail(_file, "", "libraries", "expected an array of file names");
      for (const json& lib : doc["libraries"]) {
        if (!lib.is_string()) Fail(_file, "", "libraries", "expected file names");
        const std::string name = lib.get<std::string>();
        const std::optional<std::string> text = Resources::ReadFile(name);
        if (!text) Fail(_file, "", "libraries", "cannot read \"" + name + "\" under the asset folder");
        ReadAssets(Parse(*text, name), name, true);
      }
    }
    // The scene's own assets are read last and replace library ones of the same name: if a library
    // and the scene both define material "stone", the scene's is used. Among libraries, the one
    // listed later wins.
    ReadAssets(doc, _file, false);
    if (!doc.contains("objects") || !doc["objects"].is_array()) {
      Fail(_file, "", "objects", "expected an array of objects");
    }
    try {
      // The order of these three loops matters. Reading fields fills `_deferred`, and resolving a
      // reference to a component needs that component to exist already, which holds only once all
      // of `_pending` has been built.
      for (const json& o : doc["objects"]) Build(o, nullptr, _file, 0);
      for (Pending& p : _pending) ReadComponent(p);
      for (Deferred& d : _deferred) Resolve(d);
    } catch (...) {
      // A root is listed as soon as it is made, so a half-built tree is covered too. The exception
      // goes on to LoadText, which restores the scene's state.
      for (WorldObject* root : _roots) _scene.Destroy(*root);
      throw;
    }
  }

  const std::vector<WorldObject*>& Roots() const { return _roots; }

  // The result is the address of the shared reference held in the map (a MaterialRef or MeshRef),
  // not of the material or mesh itself, so a caller must cast to that type. It stays valid while
  // the Loader lives, because map nodes do not move. An unknown kind gives null, just as an
  // unknown name does.
  const void* FindAsset(std::string_view kind, std::string_view name) const {
    if (kind == "material") {
      auto it = _materials.find(std::string(name));
      return it == _materials.end() ? nullptr : &it->second;
    }
    if (kind == "mesh") {
      auto it = _meshes.find(std::string(name));
      return it == _meshes.end() ? nullptr : &it->second;
    }
    return nullptr;
  }

 private:
  /// Materials, meshes and prefabs of a scene or a library file.
  void ReadAssets(const json& doc, const std::string& file, bool library) {
    // Load has already checked the scene's keys, which include "objects" and "libraries". A
    // library may have neither, so libraries cannot pull in further libraries.
    if (library) {
      for (const auto& [key, value] : doc.items()) {
        if (key != "prefabs" && key != "materials" && key != "meshes") Fail(file, "", "", "unknown key \"" + key + "\"");
      }
    }
    if (doc.contains("prefabs")) {
      if (!doc["prefabs"].is_object()) Fail(file, "", "prefabs", "expected an object of named prefabs");
      // Stored as raw JSON without a look inside. Mistakes in a prefab show up only when an
      // instance of it is built.
      for (const auto& [name, prefab] : doc["prefabs"].items()) _inlinePrefabs[name] = prefab;
    }
    if (doc.contains("materials")) {
      if (!doc["materials"].is_object()) Fail(file, "", "materials", "expected an object of named materials");
      for (const auto& [name, m] : doc["materials"].items()) {
        const std::string at = "materials." + name;
        if (!m.is_object()) Fail(file, "", at, "expected {\"color\": ...}");
        auto material = std::make_shared<Material>();
        material->name = name;
        // Only keys that are present are read, so the fallbacks passed to Read below do not come
        // into play; a key left out keeps the value Material's constructor gave it.
        for (const auto& [key, value] : m.items()) {
          if (key == "color") {
            material->color = Read<glm::vec4>(m, "color", glm::vec4(1.0f), file, at);
          } else if (key == "emission") {
            material->emission = Read<float>(m, "emission", 0.0f, file, at);
          } else if (key == "shininess") {
            material->shininess = Read<float>(m, "shininess", 0.1f, file, at);
          } else {
            Fail(file, "", at + "." + key, "unknown material field");
          }
        }
        _materials[name] = std::move(material);
      }
    }
    if (doc.contains("meshes")) {
      if (!doc["meshes"].is_object()) Fail(file, "", "meshes", "expected an object of named meshes");
      for (const auto& [name, m] : doc["meshes"].items()) {
        const std::string at = "meshes." + name;
        if (!m.is_object() || !m.contains("submeshes") || !m["submeshes"].is_array()) {
          Fail(file, "", at, "expected {\"submeshes\": [[part, ...], ...]}");
        }
        auto mesh = std::make_shared<Mesh>();
        mesh->name = name;
        for (std::size_t i = 0; i < m["submeshes"].size(); ++i) {
          const json& sub = m["submeshes"][i];
          // Builds up the position for messages step by step: the shape of the second part in the
          // first submesh of "crate" is reported as "meshes.crate.submeshes[0][1].shape".
          const std::string subAt = at + ".submeshes[" + std::to_string(i) + "]";
          if (!sub.is_array()) Fail(file, "", subAt, "expected an array of parts");
          std::vector<MeshPart> parts;
          for (std::size_t k = 0; k < sub.size(); ++k) {
            const json& p = sub[k];
            const std::string partAt = subAt + "[" + std::to_string(k) + "]";
            if (!p.is_object() || !p.contains("shape") || !p["shape"].is_string()) {
              Fail(file, "", partAt, "each part needs a \"shape\"");
            }
            MeshPart part;
            if (!ShapeFromName(p["shape"].get<std::string>(), part.shape)) {
              Fail(file, "", partAt + ".shape",
                   "unknown shape \"" + p["shape"].get<std::string>() +
                       "\" (box, roundedBox, cylinder, cone, sphere, plane, wedge)");
            }
            // Read skips keys it is not asked for, so without this loop a misspelled "positon"
            // would quietly leave the part at the origin.
            for (const auto& [key, value] : p.items()) {
              if (key != "shape" && key != "position" && key != "rotation" && key != "scale") {
                Fail(file, "", partAt + "." + key, "unknown part field");
              }
            }
            part.position = Read<glm::vec3>(p, "position", glm::vec3(0.0f), file, partAt);
            // Kept as the three numbers given, unlike an object's rotation, which is read through
            // the quaternion codec.
            part.rotation = Read<glm::vec3>(p, "rotation", glm::vec3(0.0f), file, partAt);
            part.scale = Read<glm::vec3>(p, "scale", glm::vec3(1.0f), file, partAt);
            parts.push_back(part);
          }
          mesh->submeshes.push_back(std::move(parts));
        }
        _meshes[name] = std::move(mesh);
      }
    }
  }

  /// A component made and waiting for its fields; `data` lies in the scene's document or in
  /// one of `_expanded`, both kept until the load ends.
  struct Pending {
    // Filled by Build and used by ReadComponent. All four are borrowed pointers, so the JSON they
    // point into must not be changed or moved between the two passes.
    Component* component;
    const ComponentType* type;
    const json* data;
    const std::string* file;
  };
  // A reference waiting for the last pass. The strings are copies, since the Reader that made the
  // entry is gone by the time Resolve runs; `from` is where a relative path starts.
  struct Deferred {
    WorldObject* from;
    std::string path;
    FieldReader::Assign assign;
    std::string file;
    std::string objectPath;
    std::string field;
  };

  // Made on the stack for one field of one component. It holds references to its strings, so it
  // must not outlive the read; whatever has to last goes through Defer, which copies it.
  class Reader final : public FieldReader {
   public:
    Reader(Loader& l, WorldObject& o, const std::string& file, const std::string& type, const std::string& key)
        : _l(l), _o(o), _file(file), _type(type), _key(key) {}
    [[noreturn]] void Fail(const std::string& message) const override {
      _l.Fail(_file, _o.Path(), Field(), message);
    }
    void Defer(std::string path, Assign assign) override {
      _l._deferred.push_back({&_o, std::move(path), std::move(assign), _file, _o.Path(), Field()});
    }
    const void* Asset(std::string_view kind, std::string_view name) const override { return _l.FindAsset(kind, name); }

   private:
    /// "Type.field", for messages (made only when one is needed).
    std::string Field() const { return _type + "." + _key; }

    Loader& _l;
    WorldObject& _o;
    const std::string& _file;
    const std::string& _type;
    const std::string& _key;
  };

  // Joins the parts with ": " and leaves out empty ones, so a scene without objects gives
  // "town.json: objects: expected an array of objects". The other checks rely on this not
  // returning: they use the data right after it without a further test.
  [[noreturn]] void Fail(const std::string& file, const std::string& objectPath, const std::string& field,
                         const std::string& message) const {
    std::string m = file;
    if (!objectPath.empty()) m += ": " + objectPath;
    if (!field.empty()) m += ": " + field;
    throw DataError(m + ": " + message);
  }

  // Rethrows the parser's error as a DataError naming the file, so callers see one kind of
  // exception for bad text and bad content.
  static json Parse(std::string_view text, const std::string& file) {
    try {
      return json::parse(text);
    } catch (const json::exception& e) {
      throw DataError(file + ": not valid JSON: " + e.what());
    }
  }

  /// The prefab's root object JSON, with the file it came from.
  std::pair<json, std::string> FindPrefab(const std::string& name, const std::string& from,
                                          const std::string& at) {
    // Named prefabs hide asset files of the same name. Their JSON is the root object itself, while
    // a prefab file wraps it in "root". The caller gets a copy either way, which ExpandPrefab can
    // edit without touching other instances.
    if (_inlinePrefabs.contains(name)) return {_inlinePrefabs[name], _file};
    const std::optional<std::string> text = Resources::ReadFile(name);
    if (!text) Fail(from, at, "prefab", "no prefab \"" + name + "\" in the scene or under the asset folder");
    json doc = Parse(*text, name);
    if (!doc.is_object() || !doc.contains("root") || !doc["root"].is_object()) {
      Fail(name, "", "root", "a prefab file holds {\"root\": object}");
    }
    return {doc["root"], name};
  }

  // Walks child names from `object` and returns null when one is missing. Empty and "." segments
  // are skipped, so "" and "." both give the object itself; ".." has no special meaning here.
  // Among children with the same name the first wins. Only children written out in the JSON are
  // seen, so a nested instance not yet expanded hides what its prefab contains.
  static json* FindChildJson(json& object, std::string_view path) {
    json* current = &object;
    while (!path.empty()) {
      const std::size_t slash = path.find('/');
      const std::string name(path.substr(0, slash));
      path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
      if (name.empty() || name == ".") continue;
      json* next = nullptr;
      if (current->contains("children")) {
        for (json& c : (*current)["children"]) {
          if (c.value("name", "") == name) {
            next = &c;
            break;
          }
        }
      }
      if (next == nullptr) return nullptr;
      current = next;
    }
    return current;
  }

  /// A prefab instance turned into a plain object description.
  json ExpandPrefab(const json& instance, const std::string& file, const std::string& at, int depth) {
    // A prefab whose root is an instance of itself would recurse here without making any object,
    // so the object limits in Build could not stop it.
    if (depth > 16) Fail(file, at, "prefab", "prefabs nest too deeply (a prefab that contains itself?)");
    if (!instance["prefab"].is_string()) Fail(file, at, "prefab", "expected a prefab name");
    auto [root, prefabFile] = FindPrefab(instance["prefab"].get<std::string>(), file, at);
    // The inner prefab is expanded first so that the outer one's values, applied below, win.
    // Instances among the children are left as they are and expanded when Build reaches them.
    if (root.contains("prefab")) root = ExpandPrefab(root, prefabFile, at, depth + 1);
    for (const auto& [key, value] : instance.items()) {
      if (key == "prefab" || key == "overrides") continue;
      // Replaces the whole value: an instance that lists "children" or "components" drops the
      // prefab's list rather than adding to it. Changing single fields is what "overrides" is for.
      root[key] = value;
    }
    if (instance.contains("overrides")) {
      const json& overrides = instance["overrides"];
      if (!overrides.is_array()) Fail(file, at, "overrides", "expected an array");
      // Applied in order and after the instance's own keys, so a later override wins, and one with
      // path "." beats the instance.
      for (const json& o : overrides) {
        if (!o.is_object() || !o.contains("path") || !o["path"].is_string()) {
          Fail(file, at, "overrides", "each override needs a \"path\"");
        }
        const std::string path = o["path"].get<std::string>();
        json* target = FindChildJson(root, path);
        if (target == nullptr) Fail(file, at, "overrides", "no object \"" + path + "\" in the prefab");
        // A nested instance has to be expanded before it is changed, or the components its prefab
        // brings would not be found below. It also makes its children reachable: after an override
        // of "Body", a later one may name "Body/Wheel".
        if (target->contains("prefab")) *target = ExpandPrefab(*target, prefabFile, at + "/" + path, depth + 1);
        for (const auto& [key, value] : o.items()) {
          if (key == "path") continue;
          if (key == "components") {
            if (!value.is_object()) Fail(file, at, "overrides", "\"components\" maps a type to its fields");
            for (const auto& [type, fields] : value.items()) {
              json* component = nullptr;
              if (target->contains("components")) {
                for (json& c : (*target)["components"]) {
                  if (c.value("type", "") == type) {
                    component = &c;
                    break;
                  }
                }
              }
              if (component == nullptr) {
                Fail(file, at + "/" + path, "overrides", "the prefab object has no " + type + " to override");
              }
              // Merges field by field: with {"speed": 2, "range": 5} in the prefab, an override of
              // {"speed": 3} leaves "range" at 5. Components can be changed this way but not
              // added.
              for (const auto& [field, v] : fields.items()) (*component)[field] = v;
            }
          } else if (key == "name" || key == "children") {
            Fail(file, at, "overrides", "\"" + key + "\" cannot be overridden");
          } else {
            (*target)[key] = value;
          }
        }
      }
    }
    return root;
  }

  // Reads one plain value through the same codecs that component fields use. Its reader drops
  // deferred references, so T must be a value type; a reference type would keep the fallback.
  template <class T>
  T Read(const json& o, const char* key, T fallback, const std::string& file, const std::string& at) {
    if (!o.contains(key)) return fallback;
    struct R final : FieldReader {
      R(const Loader& l, const std::string& file, const std::string& at, const char* key)
          : l(l), file(file), at(at), key(key) {}
      const Loader& l;
      const std::string& file;
      const std::string& at;
      const char* key;
      [[noreturn]] void Fail(const std::string& m) const override { l.Fail(file, at, key, m); }
      void Defer(std::string, Assign) override {}
    } r(*this, file, at, key);
    T value = fallback;
    FieldCodec<T>::Kind().Read(&value, o[key], r);
    return value;
  }

  // Makes the object, then its components, then its children, so a parent exists before anything
  // below it. Component fields are only queued here.
  void Build(const json& source, WorldObject* parent, const std::string& file, int depth) {
    const std::string parentPath = parent ? parent->Path() : "";
    if (!source.is_object()) Fail(file, parentPath, "", "expected an object description");
    // Every level below keeps its own path strings and its part of the call stack.
    if (depth >= kMaxObjectDepth) {
      Fail(file, parentPath, "children", "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep");
    }
    // The components' descriptions are read once every object is made, so the file names and
    // prefab expansions they point into stay in the loader until the load ends.
    const std::string* fileOfObject = &file;
    // Only a prefab instance is copied (into its expansion): a copy of every object's description
    // at every level would hold the subtree once per level above it.
    const json* described = &source;
    if (source.contains("prefab")) {
      const std::string at = parentPath + (parentPath.empty() ? "" : "/") + source.value("name", "?");
      const std::string prefabName = source["prefab"].is_string() ? source["prefab"].get<std::string>() : "";
      // Must be a deque: adding to it leaves existing elements in place, while the callers up the
      // recursion and the entries in `_pending` still refer to earlier expansions. A vector would
      // move them.
      described = &_expanded.emplace_back(ExpandPrefab(source, file, at, depth));
      // Gives messages such as "town.json (prefab lamp.json)". Named prefabs keep the enclosing
      // file's label. Children inherit the label, so nested prefab files add up in it.
      if (!_inlinePrefabs.contains(prefabName)) fileOfObject = &_files.emplace_back(file + " (prefab " + prefabName + ")");
    }
    const std::string& objectFile = *fileOfObject;
    const json& o = *described;
    for (const auto& [key, value] : o.items()) {
      if (kObjectKeys.count(key) == 0) {
        const std::string nameForMessages = parentPath + (parentPath.empty() ? "" : "/") +
                                            (o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?");
        Fail(objectFile, nameForMessages, key, "unknown object key");
      }
    }
    if (!o.contains("name") || !o["name"].is_string() || o["name"].get<std::string>().empty()) {
      Fail(objectFile, parentPath, "name", "every object needs a non-empty name");
    }
    const std::string name = o["name"].get<std::string>();
    // Paths are split at '/', so such an object could not be reached by any reference or override.
    if (name.find('/') != std::string::npos) Fail(objectFile, parentPath, "name", "a name cannot contain '/'");
    // Counted before the object is made: number 100,000 is still built and the next one fails.
    // Objects already in the scene are not counted.
    if (++_made > kMaxObjects) {
      Fail(objectFile, parentPath, "", "the scene makes more than " + std::to_string(kMaxObjects) +
                                           " objects (a prefab inside itself, or in too many of its own parts?)");
    }
    WorldObject& obj = _scene.CreateObject(name, parent);
    // Must come right after creation, before any check that can fail, or the cleanup in Load would
    // miss this tree.
    if (parent == nullptr) _roots.push_back(&obj);
    const std::string at = obj.Path();
    obj.SetTag(Read<std::string>(o, "tag", "Untagged", objectFile, at));
    const int layer = Read<int>(o, "layer", 0, objectFile, at);
    if (layer < 0 || layer > 31) Fail(objectFile, at, "layer", "a layer is 0 to 31");
    obj.SetLayer(layer);
    obj.SetActive(Read<bool>(o, "active", true, objectFile, at));
    obj.GetTransform().SetLocalPosition(Read<glm::vec3>(o, "position", glm::vec3(0.0f), objectFile, at));
    // The quaternion constructor takes w first, so this fallback is no rotation.
    obj.GetTransform().SetLocalRotation(Read<glm::quat>(o, "rotation", glm::quat(1, 0, 0, 0), objectFile, at));
    obj.GetTransform().SetLocalScale(Read<glm::vec3>(o, "scale", glm::vec3(1.0f), objectFile, at));

    if (o.contains("components")) {
      if (!o["components"].is_array()) Fail(objectFile, at, "components", "expected an array");
      for (const json& c : o["components"]) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
          Fail(objectFile, at, "components", "each component needs a \"type\"");
        }
        const std::string typeName = c["type"].get<std::string>();
        const ComponentType* type = ComponentRegistry::Global().Find(typeName);
        if (type == nullptr) Fail(objectFile, at, "", "unknown component \"" + typeName + "\"");
        // Made now, with its fields still at their constructor values, so that references from
        // anywhere in the scene can find it in the last pass.
        Component& made = type->create(obj);
        _pending.push_back({&made, type, &c, &objectFile});
      }
    }
    if (o.contains("children")) {
      if (!o["children"].is_array()) Fail(objectFile, at, "children", "expected an array");
      for (const json& child : o["children"]) Build(child, &obj, objectFile, depth + 1);
    }
  }

  // Fields are read in the order the JSON object iterates, which for this library's default type
  // is sorted by key, not the order written in the file. Fields that are absent keep the
  // constructor's values.
  void ReadComponent(Pending& p) {
    WorldObject& obj = p.component->Object();
    const json& data = *p.data;
    const std::string& file = *p.file;
    for (const auto& [key, value] : data.items()) {
      if (key == "type") continue;
      // "type" and "enabled" are handled before the field table is asked, so a component's own
      // field under either name could not be set from a scene.
      if (key == "enabled") {
        if (!value.is_boolean()) Fail(file, obj.Path(), p.type->name + ".enabled", "expected true or false");
        p.component->SetEnabled(value.get<bool>());
        continue;
      }
      const FieldInfo* f = p.type->FindField(key);
      if (f == nullptr) Fail(file, obj.Path(), p.type->name + "." + key, "unknown field");
      Reader r(*this, obj, file, p.type->name, key);
      f->Read(*p.component, value, r);
    }
    for (const FieldInfo& f : p.type->fields) {
      // Tests only that the key is there; whether its value is acceptable, null included, was up
      // to the field's kind in the loop above.
      if (f.required && !data.contains(f.name)) {
        Fail(file, obj.Path(), p.type->name + "." + f.name, "missing required field (" + f.typeName + ")");
      }
    }
  }

  // Paths starting with '/' are looked up from the scene, others from the object that holds the
  // reference. The assign step can still refuse an object that was found, by returning a message.
  void Resolve(Deferred& d) {
    WorldObject* target = nullptr;
    if (!d.path.empty() && d.path.front() == '/') {
      target = _scene.Find(d.path);
    } else if (Transform* t = d.from->GetTransform().Find(d.path)) {
      target = &t->Object();
    }
    if (target == nullptr || target->IsDestroyed()) {
      Fail(d.file, d.objectPath, d.field, "\"" + d.path + "\" resolves to nothing");
    }
    const std::string error = d.assign(*target);
    if (!error.empty()) Fail(d.file, d.objectPath, d.field, error);
  }

  Scene& _scene;
  std::string _file;
  /// Objects made by this load so far.
  std::size_t _made = 0;
  // Starts as an empty object rather than null, and also takes in the libraries' prefabs.
  json _inlinePrefabs = json::object();
  std::map<std::string, MaterialRef> _materials;
  std::map<std::string, MeshRef> _meshes;
  // Only objects without a parent, in the order made; used for cleanup on failure and for waking
  // on success.
  std::vector<WorldObject*> _roots;
  std::vector<Pending> _pending;
  /// Prefab instances expanded, and the names of prefab files, that `_pending` points into.
  std::deque<json> _expanded;
  std::deque<std::string> _files;
  std::vector<Deferred> _deferred;
};

}  // namespace

// May add to a scene that is already running: its begun state is saved, switched off for the load
// and put back on both ways out.
void SceneLoader::LoadText(Scene& scene, std::string_view text, const std::string& fileName) {
  // Objects are made asleep and woken once every field and reference is in place.
  const bool begun = scene._begun;
  scene._begun = false;
  Loader loader(scene, fileName);
  try {
    loader.Load(text);
  } catch (...) {
    scene._begun = begun;
    // The flag is restored first, then the objects that the failed load destroyed are swept. In a
    // scene that had not begun, no sweep happens here.
    if (begun) scene.SweepDestroyed();
    throw;
  }
  scene._begun = begun;
  if (begun) {
    for (WorldObject* root : loader.Roots()) {
      // Roots that are inactive are skipped. If the scene had not begun, nothing is woken here at
      // all.
      if (root->ActiveInHierarchy()) root->BecameActive();
    }
  }
}

// The name given is also the label at the front of every message about this scene.
void SceneLoader::LoadFile(Scene& scene, const std::string& file) {
  const std::optional<std::string> text = Resources::ReadFile(file);
  if (!text) throw DataError(file + ": cannot read the scene file (under " + Resources::Root().string() + ")");
  LoadText(scene, *text, file);
}

}  // namespace engine
