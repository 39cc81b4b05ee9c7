/*
 * Turns the command line into a TownOptions, opens the save store, and hands both to the headless
 * run written here or to the window's loop. A mistake on the command line ends the process during
 * parsing, so the runs only see options that passed the checks. The store opens before any
 * session, since the clock for --away is worked out from a record in it, and the chosen run then
 * owns it. A headless import, or a town founded during the run, commits the store, replaces the
 * session and carries on with the new one. Exit codes are 0 for success, 1 for a failed run and 2
 * for a wrong command line or a window without a display.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/common/Layout.h"
#include "apps/common/Session.h"
#include "apps/common/Startup.h"
#include "apps/town/TownOptions.h"
#include "engine/core/DataError.h"
#include "game/core/LastSeen.h"
#include "game/core/SaveTransfer.h"
#include "platform/headless/FileSaveExchange.h"
#include "engine/json/NumberFormat.h"
#include "platform/headless/FrameDriver.h"
#include "platform/sqlite/SqliteStore.h"
#if TOWN_WINDOW
#include "apps/town/WindowGame.h"
#endif

namespace {

// Printed to stdout by --help and to stderr after a mistake. The options, ranges and defaults are
// written out by hand, so a change in ParseArgs or in the defaults of TownOptions has to be made
// here too.
constexpr const char* kUsage = R"(usage: town [options]
  (no --headless)     the game in a window (portrait, resizable; the mouse is the finger)
  --headless          run without a window
  --seconds S         game seconds to run headless (default 10; at least the first frame, which
                      loads the save)
  --dt D              frame time in seconds, 0.0001 to 1 (default 1/60); in the window, a
                      fixed frame time
  --input FILE        timed pointer events: "<seconds> down|move|up <x> <y>" per line, pixels
                      from the bottom-left corner
  --save-dir DIR      where the save store lives (default $XDG_DATA_HOME/tiny-town)
  --assets DIR        the asset folder (default: the source tree's assets)
  --scene FILE        the scene, under the asset folder or absolute (default scenes/Town.json)
  --dump-state        print the store's records and a state summary as JSON at exit
  --seed N            seed of the random source, a whole number (default 1)
  --export-save FILE  headless: write the save code of the records at exit to FILE
  --import-save FILE  headless: before the run, replace the save with the code in FILE (the
                      old save is kept aside); a code that is not a save stops with its reason
  --undo-import       headless: before the run, put back the save from before the last import
                      (again: the one before that); with none kept it stops saying so
  --now T             the wall clock's time at start: UTC seconds since 1970, or an ISO time
                      (2027-01-02T14:30:00Z); headless it moves on with the frames, in the
                      window it stands still (default: headless has no wall clock, so nothing
                      is paid for time away and the save's last-seen time stays as it is; the
                      window reads the system clock)
  --away S            the wall clock at the save's last-seen time plus S seconds, as --now
                      (a save never seen before stops saying so)
  --print-layout      print the interface rectangles and units' screen positions as JSON (one
                      line at each screenshot, else at the end)
window only:
  --size WxH          window size in points (default 540x960); headless, the screen in pixels
  --safe-area T,B     pixels hidden along the top and bottom edges, as by a notch (default 0,0)
  --screenshot FILE   write a PNG after the frame whose game time first reaches --at (repeatable)
  --at SECONDS        the time of the screenshot just named
  --quit-after S      close the window after S game seconds (default: after the last screenshot)
  --report-first-frame  print "first-frame-ms <ms since start>" once the first frame is drawn
  --no-interface      draw the 3D frame without the interface (for tests)
  --offscreen         draw off screen, with no window and no display needed; without it and
                      without a display, the game stops (exit 2), unless the run ends by itself
                      (--screenshot or --quit-after), which then draws off screen
  With --input or --screenshot the game runs at a fixed frame time, so runs are reproducible.
  --help              this text
)";

// Being noreturn lets callers use a value straight after the check that would have called this,
// such as dereferencing an optional. The process exits with 2, without unwinding the callers;
// parsing happens before the store is opened, so no save is open at that point.
[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "town: " << message << "\n" << kUsage;
  std::exit(2);
}

// The flag is passed in only for the message. Infinity and NaN are refused here, so the range
// checks in the callers deal with finite values.
double ParseNumber(const std::string& flag, const std::string& text) {
  const std::optional<double> v = engine::ParseDouble(text);
  if (!v || !std::isfinite(*v)) UsageError(flag + " expects a number, got \"" + text + "\"");
  return *v;
}

std::uint64_t ParseSeed(const std::string& text) {
  std::uint64_t v = 0;
  // from_chars takes no leading space or sign for an unsigned type, so "-1" fails instead of
  // wrapping round. "12abc" converts but stops early, which the comparison of `end` catches, and a
  // value past 64 bits comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    UsageError("--seed expects a whole number from 0 to 18446744073709551615, got \"" + text + "\"");
  }
  return v;
}

/// UTC seconds since 1970, or an ISO time "YYYY-MM-DDTHH:MM[:SS[.fff]][Z]" (read as UTC).
double ParseNow(const std::string& text) {
  // A plain count of seconds is tried first. A negative or non-finite number is not returned but
  // falls through to the date pattern, which refuses it with the common message.
  if (const std::optional<double> v = engine::ParseDouble(text)) {
    if (std::isfinite(*v) && *v >= 0.0) return *v;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  char t = 0;
  int used = 0;
  // %n stores how many characters were consumed and does not add to the result, so a full match is
  // 6, not 7. For "2027-01-02T14:30:00Z" `used` is 16 and the rest is ":00Z". `used` only means
  // something when all six fields were read, hence the test before substr.
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &year, &month, &day, &t, &hour, &minute, &used);
  std::string rest = read == 6 ? text.substr(static_cast<std::size_t>(used)) : std::string();
  bool ok = read == 6 && (t == 'T' || t == ' ') && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
            hour <= 23 && minute >= 0 && minute <= 59 && year >= 1970;
  // The Z is optional and changes nothing, since the time is read as UTC either way. It has to go
  // before the seconds are parsed, as what is left must be empty or a colon and a number.
  if (ok && !rest.empty() && rest.back() == 'Z') rest.pop_back();
  if (ok && !rest.empty()) {
    const std::optional<double> s = rest[0] == ':' ? engine::ParseDouble(rest.substr(1)) : std::nullopt;
    // Below 61 rather than 60, so that a leap second such as 23:59:60 is accepted; it counts as
    // the first second of the next day.
    ok = s && *s >= 0.0 && *s < 61.0;
    if (ok) second = *s;
  }
  if (!ok) UsageError("--now expects UTC seconds or an ISO time like 2027-01-02T14:30:00Z, got \"" + text + "\"");
  // Days from the civil date (proleptic Gregorian), as timegm would count them.
  const int y = year - (month <= 2 ? 1 : 0);
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at a year's end. For 1970-01-01 y is 1969, era 4 and yoe 369.
  const int era = y / 400;
  const int yoe = y - era * 400;
  // With March as month 0, (153 * m + 2) / 5 in whole numbers is the count of days before month m:
  // 0 for March, 31 for April, 61 for May. January is month 10, which gives 306.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 shifts the count so that 1970-01-01 is day 0:
  // 4 * 146097 + 135080 - 719468 = 0.
  const double days = static_cast<double>(era) * 146097.0 + doe - 719468.0;
  return days * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

glm::ivec2 ParseSize(const std::string& text) {
  const auto x = text.find('x');
  if (x == std::string::npos) UsageError("--size expects WxH, got \"" + text + "\"");
  const double w = ParseNumber("--size", text.substr(0, x));
  const double h = ParseNumber("--size", text.substr(x + 1));
  // The range is checked before the casts, so they cannot overflow an int. A fraction is cut off:
  // 540.9 becomes 540.
  if (w < 1 || h < 1 || w > 16384 || h > 16384) UsageError("--size expects WxH in pixels, got \"" + text + "\"");
  return {static_cast<int>(w), static_cast<int>(h)};
}

// Defaults are filled in first and flags overwrite them, so a single-valued option given twice
// keeps its last value. Rules between options are checked after the loop, because the options may
// come in any order.
TownOptions ParseArgs(int argc, char** argv) {
  TownOptions o;
  o.saveDir = app::DefaultSaveDir();
  o.assets = TOWN_ASSET_DIR;
  bool secondsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves `i` past the value, so the loop does not read it as an option. The value is taken as
    // it stands, even if it begins with dashes.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds") {
      o.seconds = ParseNumber(a, next());
      secondsGiven = true;
      if (o.seconds < 0) UsageError("--seconds must not be negative");
    } else if (a == "--dt") {
      // Narrowed to float before the check, and the limits are float literals too, so exactly
      // 0.0001 is still accepted.
      o.dt = static_cast<float>(ParseNumber(a, next()));
      o.dtGiven = true;
      // A frame time too small for the clock to advance by would never reach the end of the run.
      if (!(o.dt >= 1e-4f && o.dt <= 1.0f)) UsageError("--dt must be from 0.0001 to 1 (seconds per frame)");
    } else if (a == "--input") {
      o.input = next();
    } else if (a == "--save-dir") {
      o.saveDir = next();
    } else if (a == "--assets") {
      o.assets = next();
    } else if (a == "--scene") {
      o.scene = next();
    } else if (a == "--dump-state") {
      o.dumpState = true;
    } else if (a == "--seed") {
      o.seed = ParseSeed(next());
    } else if (a == "--export-save") {
      o.exportSave = next();
    } else if (a == "--import-save") {
      o.importSave = next();
    } else if (a == "--undo-import") {
      o.undoImport = true;
    } else if (a == "--now") {
      o.now = ParseNow(next());
    } else if (a == "--away") {
      o.away = ParseNumber(a, next());
      if (*o.away < 0.0) UsageError("--away must not be negative");
    } else if (a == "--print-layout") {
      o.printLayout = true;
    } else if (a == "--size") {
      o.size = ParseSize(next());
    } else if (a == "--safe-area") {
      const std::string text = next();
      const auto comma = text.find(',');
      if (comma == std::string::npos) UsageError("--safe-area expects TOP,BOTTOM, got \"" + text + "\"");
      // x is the top inset and y the bottom one, the order in which TownOptions::Start hands them
      // to the screen.
      o.safeArea = {ParseNumber(a, text.substr(0, comma)), ParseNumber(a, text.substr(comma + 1))};
      if (o.safeArea.x < 0 || o.safeArea.y < 0) UsageError("--safe-area expects insets of 0 or more");
    } else if (a == "--screenshot") {
      // The time of -1 marks a screenshot still waiting for its --at. Negative times are refused
      // below, so the mark cannot be mistaken for a real one.
      o.screenshots.push_back({next(), -1.0});
    } else if (a == "--at") {
      // --at belongs to the last screenshot named, and only once. "--screenshot a.png --screenshot
      // b.png --at 5" times b.png, and the check after the loop then stops on a.png.
      if (o.screenshots.empty() || o.screenshots.back().at >= 0.0) UsageError("--at follows a --screenshot FILE");
      o.screenshots.back().at = ParseNumber(a, next());
      if (o.screenshots.back().at < 0.0) UsageError("--at must not be negative");
    } else if (a == "--quit-after") {
      o.quitAfter = ParseNumber(a, next());
      if (*o.quitAfter < 0.0) UsageError("--quit-after must not be negative");
    } else if (a == "--report-first-frame") {
      o.reportFirstFrame = true;
    } else if (a == "--no-interface") {
      o.noInterface = true;
    } else if (a == "--offscreen") {
      o.offscreen = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      UsageError("unknown option \"" + a + "\"");
    }
  }
  for (const auto& s : o.screenshots) {
    if (s.at < 0.0) UsageError("--screenshot " + s.file.string() + " needs --at SECONDS");
  }
  if (!o.headless && (o.exportSave || o.importSave || o.undoImport)) {
    UsageError("--export-save, --import-save and --undo-import are for --headless");
  }
  if (o.importSave && o.undoImport) UsageError("--import-save and --undo-import do not go together");
  if (o.headless && (!o.screenshots.empty() || o.quitAfter || o.reportFirstFrame || o.noInterface || o.offscreen)) {
    UsageError("--screenshot, --quit-after, --report-first-frame, --no-interface and --offscreen need the window (no --headless)");
  }
  if (o.now && o.away) UsageError("--now and --away do not go together");
  // `seconds` has a default of 10, so its value cannot tell whether the flag was given;
  // `secondsGiven` can.
  if (!o.headless && secondsGiven) UsageError("--seconds is for --headless; the window takes --quit-after");
  return o;
}

// Plays the game in frames of `dt` without a window and returns the exit code. The clock is
// declared before the session that points to it, so it outlives that session and any that replaces
// it.
int RunHeadless(const TownOptions& o, std::unique_ptr<engine::KeyValueStore> store) {
  app::Start start = app::PrepareStart(o.Start());
  // Headless there is no wall clock unless one is set: a scripted run reads no real time.
  platform::SetClock clock(o.clockAt.value_or(platform::SetClock::kDefaultNow));
  if (o.clockAt) start.session.clock = &clock;
  auto sessionOwner = std::make_unique<app::Session>(start.session, std::move(store));
  platform::FileSaveExchange exchange(o.exportSave.value_or(""), o.importSave.value_or(""));
  sessionOwner->GetScene().SetSaveExchange(&exchange);
  if (o.importSave || o.undoImport) {
    if (o.undoImport) {
      game::UndoImport(sessionOwner->GetScene());
    } else {
      game::ImportSave(sessionOwner->GetScene());
    }
    // The import and the undo report through the exchange: a reload request means the records were
    // replaced, and without one the exchange holds the reason.
    if (!exchange.ReloadRequested()) {
      std::cerr << "town: " << exchange.Error() << "\n";
      return 1;
    }
    // The imported (or restored) save must be in the file before the town reloads from it.
    if (!sessionOwner->Store().CommitPending()) {
      const std::optional<engine::KeyValueStore::Trouble> trouble = sessionOwner->Store().CurrentTrouble();
      std::cerr << "town: " << (o.importSave ? o.importSave->string() + ": the imported save" : "the restored save")
                << " could not be written ("
                << (trouble ? trouble->reason : "the store is not open") << "); the save holds the town as before\n";
      // The return destroys the session. With the store taken from the scene first, the scene has
      // nothing to write through on its way out.
      sessionOwner->GetScene().SetStore(nullptr);
      return 1;
    }
    if (const std::optional<std::string> problem = app::ReloadAfterImport(
            sessionOwner, start.session, [&o] { return std::make_unique<platform::SqliteStore>(o.saveDir); })) {
      std::cerr << "town: " << *problem << "\n";
      return 1;
    }
    // The reload put a new session in `sessionOwner`, and its scene does not have the exchange
    // yet.
    sessionOwner->GetScene().SetSaveExchange(&exchange);
  }
  // Clears the request left by the import above. Otherwise the first RunFor would take it for a
  // town founded during the run and stop.
  exchange.TakeReload();
  app::Automation automation(std::move(start.automation));
  // A town founded during the run (the pointer script taps the offer) reloads as after an
  // import, and the run goes on in the new town for the time left.
  for (double left = o.seconds;;) {
    // Scene and driver are fetched anew in each round, since a reload replaces the session they
    // belong to. The automation lives outside the loop and so carries on through the reload.
    engine::Scene& scene = sessionOwner->GetScene();
    platform::FrameDriver driver(scene, o.dt);
    if (o.clockAt) driver.FollowClock(&clock);
    driver.beforeStep = [&](float dt) { automation.BeforeStep(scene, dt); };
    driver.RunFor(left, [&] { return exchange.ReloadRequested(); });
    if (!exchange.TakeReload()) break;
    // Must be worked out before the reload, while `scene` still refers to the old town. With 10
    // seconds asked and a town founded at 4, the new one gets 6; max covers a last frame that ran
    // past the end.
    left = std::max(0.0, left - scene.Time());
    if (!sessionOwner->Store().CommitPending()) {
      std::cerr << "town: the new town could not be written; the save holds the town as before\n";
      sessionOwner->GetScene().SetStore(nullptr);
      return 1;
    }
    if (const std::optional<std::string> problem = app::ReloadAfterImport(
            sessionOwner, start.session, [&o] { return std::make_unique<platform::SqliteStore>(o.saveDir); })) {
      std::cerr << "town: " << *problem << "\n";
      return 1;
    }
    sessionOwner->GetScene().SetSaveExchange(&exchange);
  }
  app::Session& session = *sessionOwner;
  // Used only for the single step below. That step also serves a town reloaded just as the time
  // ran out, which may not have had a frame yet.
  platform::FrameDriver driver(session.GetScene(), o.dt);
  if (o.clockAt) driver.FollowClock(&clock);
  driver.beforeStep = [&](float dt) { automation.BeforeStep(session.GetScene(), dt); };
  // The first frame loads the save: a run shorter than one frame still runs it, so the summary
  // and the records describe the same game.
  if (session.GetScene().Time() <= 0.0) driver.Step();
  if (o.printLayout) std::cout << app::DescribeLayout(session.GetScene()).dump() << "\n";
  session.Shutdown();
  // Exported after Shutdown, so the code holds the records as they stand at exit. A failure shows
  // only in the exchange's error, and it ends the run before the state is dumped.
  if (o.exportSave) {
    game::ExportSave(session.GetScene());
    if (!exchange.Error().empty()) {
      std::cerr << "town: " << exchange.Error() << "\n";
      return 1;
    }
  }
  if (o.dumpState) std::cout << session.DumpState().dump(2) << "\n";
  // Checked last, so the state asked for is printed even when something could not be saved; the
  // exit code still tells of it.
  if (const std::optional<std::string> unsaved = app::UnsavedAtExit(session.Store())) {
    std::cerr << "town: " << *unsaved << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before anything else, so the first-frame report includes parsing and opening the store.
  const auto start = std::chrono::steady_clock::now();
  TownOptions options = ParseArgs(argc, argv);
  try {
    // The store first: a save folder another copy owns, or one that cannot be read, stops the
    // start before anything is loaded or written.
    auto store = std::make_unique<platform::SqliteStore>(options.saveDir);
    if (const std::optional<std::string> problem = app::StoreProblem(*store)) {
      std::cerr << "town: " << *problem << "\n";
#if TOWN_WINDOW
      if (!options.headless) ShowStartProblem(options, *problem);
#endif
      return 1;
    }
    // A damaged save was healed: the player hears what was restored before the town appears.
    if (const std::string notice = store->OpenNotice(); !notice.empty()) {
      // Unlike a store problem, a notice does not stop the start.
      std::cerr << "town: " << notice << "\n";
#if TOWN_WINDOW
      if (!options.headless) ShowStartProblem(options, notice);
#endif
    }
    options.clockAt = options.now;
    if (options.away) {
      const std::optional<game::LastSeen> seen = game::LastSeen::Read(*store);
      if (!seen) {
        std::cerr << "town: --away needs a save that was seen before; " << options.saveDir.string()
                  << " has no last-seen time (run it once with --now)\n";
        return 1;
      }
      // A save last seen at 1000 with --away 3600 starts the clock at 4600. ParseArgs refuses
      // --now together with --away, so this never replaces a time the user gave.
      options.clockAt = seen->seen + *options.away;
    }
    if (options.headless) return RunHeadless(options, std::move(store));
#if TOWN_WINDOW
    return RunWindow(options, start, std::move(store));
#else
    (void)start;
    std::cerr << "town: this build has no window (SDL2 or OpenGL ES were not found when it was configured); "
                 "run it with --headless\n";
    return 1;
#endif
  } catch (const engine::DataError& e) {
    std::cerr << "town: " << e.what() << "\n";
    return 1;
  }
}
