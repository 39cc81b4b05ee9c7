#!/usr/bin/env bash
# Stars are the player's from the throw: the real binary buys lot 0 (which throws a star) half a
# second into the game and is SIGKILLed at a random moment, mostly while that star still lies in
# the town (it collects itself 300 game seconds later). Whenever the kill left lot 0 bought, the
# next run must count its star.
#   town_stars_kill_test.sh TOWN ASSETS [ROUNDS]   (ROUNDS also from TOWN_KILL_ROUNDS; default 8)
set -euo pipefail
town="$1"
assets="$2"
rounds="${3:-${TOWN_KILL_ROUNDS:-8}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

command -v sqlite3 > /dev/null || fail "sqlite3 is not installed (scripts/bootstrap)"
# The lawnmower bought (so the first lots are open), money for a lot, no stars.
mkdir -p "$work/start"
sqlite3 "$work/start/save.db" "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
  INSERT INTO kv VALUES
    ('GameData', '{\"money\":1000.0,\"stars\":0,\"centralObjectLevel\":0,\"segmentsLevels\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}'),
    ('Lawnmower', '{\"position\":0.0,\"level\":1}');"

cp -r "$work/start" "$work/layout"
"$town" --headless --seconds 0.1 --save-dir "$work/layout" --assets "$assets" --print-layout > "$work/layout.json"
read -r cx cy < <(python3 - "$work/layout.json" <<'PY'
import json, sys
x, y, w, h = json.load(open(sys.argv[1]))["elements"]["Canvas/LotButtons/Lot0"]["rect"]
print(x + w / 2, y + h / 2)
PY
) || fail "the layout names no button for lot 0: $(head -c 300 "$work/layout.json")"
printf '0.5 down %s %s\n0.55 up %s %s\n' "$cx" "$cy" "$cx" "$cy" > "$work/buy.txt"

seed="${TOWN_KILL_SEED:-$$}"
RANDOM="$seed"
bought=0
# A slow machine (a sanitizer build, a busy CI) may still be starting when a short kill lands:
# each round that ends before the purchase widens the next one's window, up to 8 times, and
# rounds go on (three times as many at most) until a kill has come after the purchase.
scale=1
for ((round = 1; round <= rounds || (bought == 0 && round <= 3 * rounds); round++)); do
  rm -rf "$work/save"
  cp -r "$work/start" "$work/save"
  "$town" --headless --seconds 1000000 --save-dir "$work/save" --assets "$assets" --input "$work/buy.txt" \
    > /dev/null 2> "$work/run.err" &
  pid=$!
  # 50 to 400 ms: a headless run plays 300 game seconds in about half a second.
  sleep "$(awk "BEGIN { print (50 + $RANDOM % 350) * $scale / 1000 }")"
  kill -KILL "$pid" 2> /dev/null || fail "round $round: the game had already stopped: $(cat "$work/run.err")"
  wait "$pid" 2> /dev/null || true
  "$town" --headless --seconds 0.02 --save-dir "$work/save" --assets "$assets" --dump-state > "$work/check.json" ||
    fail "round $round: the run after the kill failed"
  verdict=$(python3 - "$work/check.json" "round $round (seed $seed)" <<'PY'
import json, sys
state, what = json.load(open(sys.argv[1])), sys.argv[2]
if state["summary"]["lotLevels"][0] < 1:
    print("not bought")
elif state["summary"]["stars"] < 1:
    print(f"lost: lot 0 was bought but its star was lost: {state['records']['GameData']}")
else:
    print("kept")
PY
  )
  case "$verdict" in
    kept) bought=$((bought + 1)) ;;
    "not bought") [ "$scale" -ge 8 ] || scale=$((scale * 2)) ;;
    *) fail "round $round (seed $seed): $verdict" ;;
  esac
done
[ "$bought" -gt 0 ] || fail "no kill came after the purchase in $((round - 1)) rounds (seed $seed)"
echo "town star kill checks passed: $((round - 1)) kills, $bought after the purchase (seed $seed)"
