#!/usr/bin/env python3
"""Checks that includes point down only: apps -> game -> engine <- platform.

engine/ includes neither game/, platform/ nor apps/; game/ includes neither platform/ nor apps/;
platform/ includes neither game/ nor apps/. Neither engine/ nor game/ includes SDL, OpenGL,
SQLite or Emscripten headers: those belong to platform/ backends.

Inside game/ the folders are floors, each including only its own and those below it (GAME_FLOORS,
ground floor first): the core knows no feature, the units know no interface, and only the town
at the top knows every floor.

Usage: check_includes.py [ROOT]    exits 1 and names every offending line
       check_includes.py --self-test   plants one bad include of each kind and expects each found
"""
import re
import sys
import tempfile
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
BACKEND_HEADERS = ("SDL", "GL/", "GLES", "EGL/", "KHR/", "sqlite3", "emscripten")
# layer -> (project folders it may not include, whether backend headers are refused)
RULES = {
    "engine": (("game/", "platform/", "apps/"), True),
    "game": (("platform/", "apps/"), True),
    "platform": (("game/", "apps/"), False),
}
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inl")
# game/'s floors, ground floor first: a folder may include its own floor and those before it.
GAME_FLOORS = ("util", "core", "camera", "tips", "stars", "neighbourhood", "units", "monument", "progress", "ui", "town")
GAME_INCLUDE = re.compile(r"^game/([^/]+)/")


def game_offence(path: Path, root: Path, target: str):
    """Why an include inside game/ points up or into an unknown folder, or None."""
    parts = path.relative_to(root).parts
    m = GAME_INCLUDE.match(target)
    if parts[0] != "game" or len(parts) < 3 or not m:
        return None
    here, there = parts[1], m.group(1)
    if here not in GAME_FLOORS:
        return f"game/{here}/ is not a floor of game/ (tools/check_includes.py GAME_FLOORS)"
    if there not in GAME_FLOORS:
        return f"game/{there}/ is not a floor of game/ (tools/check_includes.py GAME_FLOORS)"
    if GAME_FLOORS.index(there) > GAME_FLOORS.index(here):
        return f"game/{here}/ may not include <{target}>: game/{there}/ is a floor above it"
    return None


def offences(root: Path):
    for layer, (folders, no_backends) in RULES.items():
        base = root / layer
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target.startswith(folders) or (no_backends and target.startswith(BACKEND_HEADERS)):
                    yield f"{path.relative_to(root)}:{number}: {layer}/ may not include <{target}>"
                elif why := game_offence(path, root, target):
                    yield f"{path.relative_to(root)}:{number}: {why}"


def self_test() -> int:
    planted = {
        "engine/a.h": "#include \"game/core/GameManager.h\"",
        "engine/b.cpp": "#include \"platform/sdl/Window.h\"",
        "game/c.cpp": "#include <SDL2/SDL.h>",
        "game/d.h": "#include <sqlite3.h>",
        "game/e.cpp": "#  include \"platform/headless/FrameDriver.h\"",
        "platform/f.cpp": "#include \"game/units/Unit.h\"",
        "game/core/g.h": "#include \"game/units/Unit.h\"",
        "game/units/h.cpp": "#include \"game/ui/UpgradeButton.h\"",
        "game/stars/i.cpp": "#include \"game/town/Registration.h\"",
        "game/attic/j.cpp": "#include \"game/core/Settings.h\"",
        "game/fine.cpp": "#include \"engine/core/Scene.h\"\n#include <vector>",
        "game/ui/fine.cpp": "#include \"game/units/Unit.h\"\n#include \"game/ui/UnitPanel.h\"\n#include \"game/core/Settings.h\"",
        "game/town/fine.cpp": "#include \"game/ui/UnitPanel.h\"\n#include \"game/util/ListExtension.h\"",
        "platform/fine.cpp": "#include \"engine/core/Scene.h\"\n#include <SDL2/SDL.h>",
    }
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for name, text in planted.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text + "\n")
        found = {line.split(":", 1)[0] for line in offences(root)}
    expected = {name for name in planted if "fine" not in name}
    if found != expected:
        print(f"self-test: expected offences in {sorted(expected)}, found {sorted(found)}")
        return 1
    print("self-test: every planted include was found, and nothing else")
    return 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    bad = list(offences(root))
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} include(s) point up or into a backend")
        return 1
    print("includes point down only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
