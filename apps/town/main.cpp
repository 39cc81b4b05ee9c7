#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/common/Session.h"
#include "engine/core/DataError.h"
#include "platform/headless/FrameDriver.h"
#include "platform/sqlite/SqliteStore.h"

namespace {

constexpr const char* kUsage = R"(usage: town [options]
  --headless          run without a window (the only mode of this build for now)
  --seconds S         game seconds to run headless (default 10)
  --dt D              frame time in seconds (default 1/60)
  --input FILE        timed pointer events: "<seconds> down|move|up <x> <y>" per line
  --save-dir DIR      where the save store lives (default $XDG_DATA_HOME/tiny-town)
  --assets DIR        the asset folder (default: the source tree's assets)
  --dump-state        print the store's records and a state summary as JSON at exit
  --seed N            seed of the random source (default 1)
  --help              this text
)";

struct Options {
  bool headless = false;
  double seconds = 10.0;
  float dt = 1.0f / 60.0f;
  std::optional<std::filesystem::path> input;
  std::filesystem::path saveDir = app::DefaultSaveDir();
  std::filesystem::path assets = TOWN_ASSET_DIR;
  bool dumpState = false;
  std::uint64_t seed = 1;
};

[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "town: " << message << "\n" << kUsage;
  std::exit(2);
}

double ParseNumber(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') UsageError(flag + " expects a number, got \"" + text + "\"");
  return v;
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds") {
      o.seconds = ParseNumber(a, next());
      if (o.seconds < 0) UsageError("--seconds must not be negative");
    } else if (a == "--dt") {
      o.dt = static_cast<float>(ParseNumber(a, next()));
      if (!(o.dt > 0.0f)) UsageError("--dt must be positive");
    } else if (a == "--input") {
      o.input = next();
    } else if (a == "--save-dir") {
      o.saveDir = next();
    } else if (a == "--assets") {
      o.assets = next();
    } else if (a == "--dump-state") {
      o.dumpState = true;
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint64_t>(ParseNumber(a, next()));
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      UsageError("unknown option \"" + a + "\"");
    }
  }
  return o;
}

int RunHeadless(const Options& o) {
  app::SessionOptions so;
  so.assetDir = o.assets;
  so.seed = o.seed;
  app::Session session(so, std::make_unique<platform::SqliteStore>(o.saveDir));
  platform::FrameDriver driver(session.GetScene(), o.dt);
  if (o.input) {
    std::ifstream in(*o.input);
    if (!in) throw engine::DataError(o.input->string() + ": cannot read the input file");
    std::stringstream text;
    text << in.rdbuf();
    driver.SetScript(platform::ParsePointerScript(text.str(), o.input->string()));
  }
  driver.RunFor(o.seconds);
  session.Shutdown();
  if (o.dumpState) std::cout << session.DumpState().dump(2) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseArgs(argc, argv);
  try {
    return RunHeadless(options);
  } catch (const engine::DataError& e) {
    std::cerr << "town: " << e.what() << "\n";
    return 1;
  }
}
