#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"

namespace enginetest {

/// Lines a test reads back in the order they were written ("Name.Hook").
using Log = std::vector<std::string>;

/// A component that writes "Label.Hook" to a shared log for every hook the scene calls, then
/// runs the action the test attached to that hook, if any.
class Recorder : public engine::Component {
 public:
  Recorder(Log& log, std::string label) : _log(&log), _label(std::move(label)) {}

  const std::string& Label() const { return _label; }
  /// Runs `action` each time `hook` ("Awake", "Update", ...) is called, after logging it.
  Recorder& On(std::string hook, std::function<void()> action) {
    _actions[std::move(hook)] = std::move(action);
    return *this;
  }

 protected:
  void Awake() override { Hook("Awake"); }
  void OnEnable() override { Hook("OnEnable"); }
  void OnDisable() override { Hook("OnDisable"); }
  void Start() override { Hook("Start"); }
  void FixedUpdate() override { Hook("FixedUpdate"); }
  void Update() override { Hook("Update"); }
  void LateUpdate() override { Hook("LateUpdate"); }
  void OnDestroy() override { Hook("OnDestroy"); }

 private:
  void Hook(const char* hook) {
    _log->push_back(_label + "." + hook);
    if (auto it = _actions.find(hook); it != _actions.end() && it->second) it->second();
  }

  Log* _log;
  std::string _label;
  std::map<std::string, std::function<void()>, std::less<>> _actions;
};

/// The lines of `log` whose hook (the part after the first '.') is one of `hooks`.
inline Log Only(const Log& log, std::initializer_list<std::string_view> hooks) {
  Log out;
  for (const std::string& line : log) {
    const std::size_t dot = line.find('.');
    const std::string_view hook =
        dot == std::string::npos ? std::string_view{} : std::string_view(line).substr(dot + 1);
    for (std::string_view h : hooks) {
      if (hook == h) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

}  // namespace enginetest
