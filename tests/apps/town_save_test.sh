#!/usr/bin/env bash
# What the town binary does to a real save in the situations a player runs into: a second copy on
# the same folder, a save it cannot open, a bad asset found at start. In each the save holds the
# town exactly as before, and the player gets one line and a non-zero exit.
set -euo pipefail
town="$1"
assets="$2"
work="$(mktemp -d)"
first_pid=""
cleanup() {
  [ -n "$first_pid" ] && kill "$first_pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The records of a save file, one "key|value" a line, read with a connection of their own.
records() {
  python3 - "$1" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for key, value in db.execute("SELECT key, value FROM kv ORDER BY key"):
    print(f"{key}|{value}")
EOF
}

# A save with progress: money 155, monument level 2, seven lots, three units.
make_save() {
  mkdir -p "$1"
  python3 - "$1/save.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID")
db.executemany("INSERT INTO kv VALUES(?, ?)", [
    ("GameData", '{"money":155.0,"stars":3,"centralObjectLevel":2,"segmentsLevels":[1,1,2,1,1,1,1,0,0,0,0,0,0,0,0,0]}'),
    ("Lawnmower", '{"position":0.25,"level":4}'),
    ("Postman", '{"position":0.5,"level":2}'),
    ("Biker", '{"position":0.75,"level":1}'),
])
db.commit()
EOF
}

expect_one_line() {  # file, text it must hold, what was run
  grep -q "$2" "$1" || fail "$3: message: $(cat "$1")"
  [ "$(wc -l < "$1")" -eq 1 ] || fail "$3: expected one line: $(cat "$1")"
}

# --- a second copy on the same folder --------------------------------------------------------
make_save "$work/shared"
before=$(records "$work/shared/save.db")
# The first copy plays on (headless runs faster than real time) until it is killed.
"$town" --headless --seconds 1000000 --save-dir "$work/shared" > /dev/null 2> "$work/first.err" &
first_pid=$!
for _ in $(seq 50); do [ -e "$work/shared/save.lock" ] && break; sleep 0.1; done
sleep 2.5  # past the first copy's background sync, which closes the files it opened by path
if "$town" --headless --seconds 1 --save-dir "$work/shared" --dump-state > "$work/second.json" 2> "$work/second.err"; then
  fail "a second copy on a folder in use started"
fi
expect_one_line "$work/second.err" "this town is already open" "a second copy"
[ ! -s "$work/second.json" ] || fail "the second copy dumped a state: $(cat "$work/second.json")"
sleep 2.5  # the second copy's commits would have landed by now
kill -KILL "$first_pid"
wait "$first_pid" 2>/dev/null || true
first_pid=""
python3 - "$work/shared/save.db" <<'EOF' || fail "the file does not hold the first copy's game: $(records "$work/shared/save.db")"
import json, sqlite3, sys
stored = dict(sqlite3.connect(sys.argv[1]).execute("SELECT key, value FROM kv"))
game = json.loads(stored["GameData"])
assert game["centralObjectLevel"] == 2 and game["segmentsLevels"][:7] == [1, 1, 2, 1, 1, 1, 1], game
assert json.loads(stored["Lawnmower"])["level"] == 4, stored
EOF

# --- a save that cannot be opened -------------------------------------------------------------
# save.db is a folder.
mkdir -p "$work/folder/save.db"
if "$town" --headless --seconds 0.5 --save-dir "$work/folder" 2> "$work/err.txt"; then
  fail "a save that is a folder started a game"
fi
expect_one_line "$work/err.txt" "the save cannot be opened" "save.db a folder"
[ -d "$work/folder/save.db" ] && [ -z "$(ls -A "$work/folder/save.db")" ] || fail "save.db a folder was changed"

# The file locked by another program for the whole run; once it lets go the file is as it was.
make_save "$work/locked"
before=$(records "$work/locked/save.db")
python3 - "$work/locked/save.db" "$work/locked/release" <<'EOF' &
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA locking_mode=EXCLUSIVE")
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[2] + ".held", "w").close()
for _ in range(100):
    if os.path.exists(sys.argv[2]): break
    time.sleep(0.1)
db.execute("ROLLBACK")
EOF
holder=$!
for _ in $(seq 50); do [ -e "$work/locked/release.held" ] && break; sleep 0.1; done
if "$town" --headless --seconds 3 --save-dir "$work/locked" 2> "$work/err.txt"; then
  fail "a locked save started a game"
fi
touch "$work/locked/release"
wait "$holder"
expect_one_line "$work/err.txt" "the save cannot be opened" "a locked save"
[ "$(records "$work/locked/save.db")" = "$before" ] || fail "the locked save changed: $(records "$work/locked/save.db")"

# A read-only file (permissions do not stop root).
if [ "$(id -u)" -ne 0 ]; then
  make_save "$work/readonly"
  before=$(records "$work/readonly/save.db")
  chmod a-w "$work/readonly/save.db" "$work/readonly"
  if "$town" --headless --seconds 0.5 --save-dir "$work/readonly" 2> "$work/err.txt"; then
    fail "a read-only save started a game"
  fi
  expect_one_line "$work/err.txt" "the save cannot be opened" "a read-only save"
  chmod u+w "$work/readonly/save.db" "$work/readonly"
  [ "$(records "$work/readonly/save.db")" = "$before" ] || fail "the read-only save changed"
fi

# --- a disk that stops taking writes during play ---------------------------------------------
# No file may grow (the first commit needs a new WAL frame): every commit fails, the run retries
# the same store to the end, and says at exit what was not saved. Output goes through a pipe, as
# the file size limit holds for every file of the process.
make_save "$work/full"
"$town" --headless --seconds 0.1 --save-dir "$work/full" > /dev/null  # the store's own form
before=$(records "$work/full/save.db")
set +e
bash -c "trap '' XFSZ; ulimit -f 0; exec \"\$0\" --headless --seconds 30 --save-dir \"\$1\"" "$town" "$work/full" 2>&1 |
  cat > "$work/err.txt"
code=${PIPESTATUS[0]}
set -e
[ "$code" -ne 0 ] || fail "a run whose saves all failed exited 0: $(cat "$work/err.txt")"
grep -q "keeping saves in memory, retrying at every commit" "$work/err.txt" || fail "full disk: $(cat "$work/err.txt")"
grep -q "^town: not saved: the last .* of play" "$work/err.txt" || fail "full disk, at exit: $(cat "$work/err.txt")"
[ "$(wc -l < "$work/err.txt")" -eq 2 ] || fail "full disk: expected two lines: $(cat "$work/err.txt")"
[ "$(records "$work/full/save.db")" = "$before" ] || fail "full disk: the save changed"
# Space again: the same store takes the next run's saves.
"$town" --headless --seconds 30 --save-dir "$work/full" 2> "$work/err.txt" > /dev/null || fail "after the full disk: $(cat "$work/err.txt")"
[ "$(records "$work/full/save.db")" != "$before" ] || fail "after the full disk, nothing was saved"

# --- a damaged save ------------------------------------------------------------------------
# One changed byte of the file header: the town comes back whole, the player is told, and the
# damaged file is kept.
make_save "$work/damaged"
"$town" --headless --seconds 0.1 --save-dir "$work/damaged" > /dev/null  # the store's own form
before=$(records "$work/damaged/save.db")
printf 'X' | dd of="$work/damaged/save.db" bs=1 seek=0 conv=notrunc status=none
"$town" --headless --seconds 0.1 --save-dir "$work/damaged" 2> "$work/err.txt" > /dev/null || fail "a damaged save: $(cat "$work/err.txt")"
expect_one_line "$work/err.txt" "^town: The save was damaged .*every record in it was recovered. The damaged files are kept as .*save.db.corrupt-" "a damaged save"
python3 - "$work/damaged/save.db" <<'EOF' || fail "a damaged save: the game is not the one saved: $(records "$work/damaged/save.db")"
import json, sqlite3, sys
stored = dict(sqlite3.connect(sys.argv[1]).execute("SELECT key, value FROM kv"))
game = json.loads(stored["GameData"])
assert game["centralObjectLevel"] == 2 and game["segmentsLevels"][:7] == [1, 1, 2, 1, 1, 1, 1], game
assert json.loads(stored["Lawnmower"])["level"] == 4, stored
EOF
# The file gone: the backup brings the town back.
rm "$work/damaged/save.db"
"$town" --headless --seconds 0.1 --save-dir "$work/damaged" 2> "$work/err.txt" > /dev/null || fail "a missing save: $(cat "$work/err.txt")"
expect_one_line "$work/err.txt" "^town: The save was damaged (the save file is missing); it was restored from the backup of" "a missing save"

# --- files that cannot hold a save -------------------------------------------------------------
mkdir -p "$work/special"
for kind in pipe device; do
  rm -f "$work/special/save.db"
  case "$kind" in
    pipe) mkfifo "$work/special/save.db"; expected="it is a pipe (FIFO), not a file" ;;
    device) ln -s /dev/null "$work/special/save.db"; expected="it leads to /dev/null, a device, not a file" ;;
  esac
  if timeout 20 "$town" --headless --seconds 0.5 --save-dir "$work/special" 2> "$work/err.txt"; then
    fail "save.db a $kind started a game"
  fi
  expect_one_line "$work/err.txt" "the save cannot be opened.*$expected" "save.db a $kind"
done

# --- export and import that cannot complete ---------------------------------------------------
# No file may grow: the export fails and says why, and the old code stays; an import cannot be
# written, says so, and the save holds the town as before.
make_save "$work/exchange"
"$town" --headless --seconds 0.1 --save-dir "$work/exchange" --export-save "$work/good-code.txt" > /dev/null
echo "old code" > "$work/old-code.txt"
before=$(records "$work/exchange/save.db")
for what in export import; do
  if [ "$what" = export ]; then args=(--export-save "$work/old-code.txt"); else args=(--import-save "$work/good-code.txt"); fi
  set +e
  bash -c 'trap "" XFSZ; ulimit -f 0; exec "$@"' _ "$town" --headless --seconds 0.1 --save-dir "$work/exchange" "${args[@]}" 2>&1 |
    cat > "$work/err.txt"
  code=${PIPESTATUS[0]}
  set -e
  [ "$code" -ne 0 ] || fail "an $what that could not be written exited 0: $(cat "$work/err.txt")"
  case "$what" in
    export) grep -q "^town: .*old-code.txt: cannot write the save code: File too large" "$work/err.txt" || fail "export: $(cat "$work/err.txt")"
            [ "$(cat "$work/old-code.txt")" = "old code" ] || fail "export: the old code changed" ;;
    import) grep -q "^town: .*good-code.txt: the imported save could not be written" "$work/err.txt" || fail "import: $(cat "$work/err.txt")" ;;
  esac
  [ "$(records "$work/exchange/save.db")" = "$before" ] || fail "$what: the save changed"
done
if "$town" --headless --seconds 0.1 --save-dir "$work/exchange" --export-save "$work" 2> "$work/err.txt" > /dev/null; then
  fail "an export onto a folder exited 0"
fi
expect_one_line "$work/err.txt" "cannot write the save code: it is a folder, not a file" "an export onto a folder"

# --- a bad asset found at start ---------------------------------------------------------------
for case in "missing Postman" "garbage Passenger"; do
  rm -rf "$work/assets" "$work/bad"
  cp -r "$assets" "$work/assets"
  case "$case" in
    "missing Postman") rm "$work/assets/animators/Postman.json"; expected="Postman.json" ;;
    "garbage Passenger") echo '{"states": 7' > "$work/assets/animators/Passenger.json"; expected="Passenger.json" ;;
  esac
  make_save "$work/bad"
  before=$(records "$work/bad/save.db")
  if "$town" --headless --seconds 2 --save-dir "$work/bad" --assets "$work/assets" 2> "$work/err.txt"; then
    fail "$case: the game started"
  fi
  expect_one_line "$work/err.txt" "$expected" "$case"
  [ "$(records "$work/bad/save.db")" = "$before" ] || fail "$case: the save changed: $(records "$work/bad/save.db")"
done

# --- the command line ----------------------------------------------------------------------
# Numbers that are no numbers, frame times outside 0.0001..1 s (one too small to advance the clock
# never ends the run) and seeds that are no whole numbers are usage errors.
for args in "--seconds nan" "--seconds inf" "--seconds -1" "--dt nan" "--dt 1e-45" "--dt 0" "--dt 5" "--seed 1e30" "--seed -1" "--seed 2.5"; do
  set +e
  # shellcheck disable=SC2086
  "$town" --headless $args --save-dir "$work/cli" 2> "$work/err.txt" > /dev/null
  code=$?
  set -e
  [ "$code" -eq 2 ] || fail "$args: exit $code, expected a usage error: $(cat "$work/err.txt")"
  grep -q "^town: --" "$work/err.txt" || fail "$args: message: $(head -1 "$work/err.txt")"
done
[ ! -e "$work/cli" ] || fail "a usage error created the save folder"
# A run of no time still loads the save: the summary is the saved game, and the record unchanged.
make_save "$work/zero"
"$town" --headless --seconds 0 --save-dir "$work/zero" --dump-state > "$work/zero.json"
python3 - "$work/zero.json" <<'EOF' || fail "--seconds 0: $(cat "$work/zero.json")"
import json, sys
state = json.load(open(sys.argv[1]))
summary, game = state["summary"], json.loads(state["records"]["GameData"])
assert summary["money"] == game["money"] == 155.0, (summary, game)
assert summary["stars"] == 3 and summary["monumentLevel"] == 2, summary
assert summary["unitLevels"]["Lawnmower"] == 4, summary
EOF

# --- a town founded in a headless run ----------------------------------------------------------
# A finished town (the monument full, every lot upgraded); a pointer script taps the offer and the
# card's "Found it" (on the default 540x960 screen). The run reloads as after an import and goes
# on in the second town: a fresh game in the save, the preferences kept, the first town gone.
mkdir -p "$work/found"
python3 - "$work/found/save.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID")
db.executemany("INSERT INTO kv VALUES(?, ?)", [
    ("GameData", '{"money":9000000000.0,"stars":12,"centralObjectLevel":8,"segmentsLevels":[2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2]}'),
    ("Lawnmower", '{"position":0.25,"level":40}'),
    ("Preferences", '{"sound":false,"music":true,"haptics":true,"batterySaver":false}'),
])
db.commit()
EOF
printf '2.0 down 270 315\n2.1 up 270 315\n3.0 down 270 400\n3.1 up 270 400\n' > "$work/found.input"
"$town" --headless --seconds 6 --save-dir "$work/found" --input "$work/found.input" --dump-state > "$work/found.json" \
  || fail "the founding run failed"
python3 - "$work/found.json" <<'EOF' || fail "founding: $(cat "$work/found.json")"
import json, sys
state = json.load(open(sys.argv[1]))
records, summary = state["records"], state["summary"]
assert records["Town"] == '{"number":2}', records
assert "Lawnmower" not in records and summary["unitLevels"]["Lawnmower"] == 0, state
assert summary["money"] == 420.0 and summary["monumentLevel"] == 0 and summary["stars"] == 0, summary
assert json.loads(records["GameData"])["segmentsLevels"] == [0] * 16, records
assert json.loads(records["Preferences"])["sound"] is False, records
EOF

echo "town save checks passed"
