/*
 * Prepares what a front end needs to start a town, and swaps the running town for one loaded from
 * a reopened store.
 */
#include "apps/common/Startup.h"

#include "apps/common/PointerScript.h"

namespace app {

// `balanceFile` and `clock` keep their defaults here; a caller that wants them sets them before
// building the session.
Start PrepareStart(const StartOptions& options) {
  Start start;
  start.session.assetDir = options.assets;
  start.session.sceneFile = options.scene;
  start.session.seed = options.seed;
  start.session.screen = options.screen;
  if (options.input) start.automation.script = ReadPointerScript(*options.input);
  start.automation.screenshots = options.screenshots;
  start.automation.quitAfter = options.quitAfter;
  return start;
}

// `session` must not be null on entry. It also stays empty if the new town's constructor throws.
std::optional<std::string> ReloadAfterImport(std::unique_ptr<Session>& session, const SessionOptions& options,
                                             const std::function<std::unique_ptr<engine::KeyValueStore>()>& openStore) {
  session->GetScene().SetStore(nullptr);
  session.reset();
  std::unique_ptr<engine::KeyValueStore> store = openStore();
  if (std::optional<std::string> problem = StoreProblem(*store)) return problem;
  session = std::make_unique<Session>(options, std::move(store));
  return std::nullopt;
}

}  // namespace app
