// Scenes and prefabs are designer text: anything must load or stop with a DataError naming the
// place, and a failed load leaves nothing behind. Pointer scripts likewise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/common/PointerScript.h"
#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/town/Registration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (game::RegisterComponents(), true);
  (void)registered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    engine::Scene scene;
    try {
      engine::SceneLoader::LoadText(scene, text, "fuzz.json");
    } catch (const engine::DataError&) {
      scene.Step(0.02f);
      if (!scene.Roots().empty()) std::abort();
    }
  }
  try {
    (void)app::ParsePointerScript(text, "fuzz.txt");
  } catch (const engine::DataError&) {
  }
  return 0;
}
