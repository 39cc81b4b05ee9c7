#!/usr/bin/env bash
# The real binary killed at random moments: a late-game town (every lot upgraded, four units
# bought) plays flat out with the boost held, saving many times a second, and is SIGKILLed again
# and again over the same save folder. After each kill a short run must find the store whole: no
# complaint from the store, no file set aside, every record present, the money never less than the
# run before found (the town only earns), the levels kept.
#   town_kill_test.sh TOWN ASSETS [ROUNDS]   (ROUNDS also from TOWN_KILL_ROUNDS; default 12)
set -euo pipefail
town="$1"
assets="$2"
rounds="${3:-${TOWN_KILL_ROUNDS:-12}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
save="$work/save"

fail() { echo "FAIL: $*" >&2; exit 1; }

command -v sqlite3 > /dev/null || fail "sqlite3 is not installed (scripts/bootstrap)"
mkdir -p "$save"
lots='[2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2]'
sqlite3 "$save/save.db" "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
  INSERT INTO kv VALUES
    ('GameData', '{\"money\":1000.0,\"stars\":0,\"centralObjectLevel\":0,\"segmentsLevels\":$lots}'),
    ('Lawnmower', '{\"position\":0.0,\"level\":5}'), ('Postman', '{\"position\":0.3,\"level\":3}'),
    ('Biker', '{\"position\":0.6,\"level\":2}'), ('Taxi', '{\"position\":0.1,\"level\":1}');"
# The boost, held on the open road below the monument for the whole run.
echo "0.1 down 270 250" > "$work/hold.txt"

money_of() { sed -n 's/.*"GameData": ".*money\\":\([0-9.e+-]*\),.*/\1/p' "$1"; }

check() {
  local out="$work/check.json" err="$work/check.err"
  "$town" --headless --seconds 0.02 --save-dir "$save" --assets "$assets" --dump-state > "$out" 2> "$err" ||
    fail "$1: the run after the kill failed: $(cat "$err")"
  [ ! -s "$err" ] || fail "$1: the run after the kill complained: $(cat "$err")"
  for unit in Lawnmower:5 Postman:3 Biker:2 Taxi:1; do
    grep -q "\"${unit%%:*}\": \"" "$out" || fail "$1: no ${unit%%:*} record: $(cat "$out")"
    grep -q "\"${unit%%:*}\": ${unit##*:}," "$out" || fail "$1: ${unit%%:*} is not at level ${unit##*:}: $(cat "$out")"
  done
  grep -qF "segmentsLevels\\\":$lots" "$out" || fail "$1: the lots lost their levels: $(grep GameData "$out")"
  money=$(money_of "$out")
  [ -n "$money" ] || fail "$1: no money in the game record: $(grep GameData "$out")"
  awk "BEGIN { exit !($money >= $last_money) }" || fail "$1: money went back from $last_money to $money"
  if compgen -G "$save/save.db.corrupt-*" > /dev/null; then fail "$1: a save file was set aside: $(ls "$save")"; fi
  last_money="$money"
}

last_money=0
check "before the first kill"
first_money="$last_money"
seed="${TOWN_KILL_SEED:-$$}"
RANDOM="$seed"
for ((round = 1; round <= rounds; round++)); do
  "$town" --headless --seconds 1000000 --save-dir "$save" --assets "$assets" --input "$work/hold.txt" \
    > /dev/null 2> "$work/run.err" &
  pid=$!
  # 50 to 1000 ms: from the start-up (the load, the first save) to deep in play.
  sleep "$(awk "BEGIN { print (50 + $RANDOM % 950) / 1000 }")"
  kill -KILL "$pid" 2> /dev/null || fail "round $round: the game had already stopped: $(cat "$work/run.err")"
  wait "$pid" 2> /dev/null || true
  [ ! -s "$work/run.err" ] || fail "round $round: the killed run complained: $(cat "$work/run.err")"
  check "round $round (seed $seed)"
done
awk "BEGIN { exit !($last_money > $first_money) }" || fail "the town earned nothing over $rounds rounds: $last_money"
echo "town kill checks passed: $rounds kills, money $first_money -> $last_money"
