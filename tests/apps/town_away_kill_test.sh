#!/usr/bin/env bash
# The real binary killed at random moments around the collect of money earned while away. Each
# round starts from a save that owes 5000 (the device's last-seen record) to a town of 1000 that
# earns nothing by itself (no unit, no lot), plays with the wall clock 30 s after the last-seen
# time, taps "Collect" at a random moment and is SIGKILLed at another. A short run then finds the
# money and what is still owed adding up to 6000: paid once, or not yet; never twice, never lost.
#   town_away_kill_test.sh TOWN ASSETS [ROUNDS]   (ROUNDS also from TOWN_KILL_ROUNDS; default 12)
set -euo pipefail
town="$1"
assets="$2"
rounds="${3:-${TOWN_KILL_ROUNDS:-12}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
save="$work/save"
seen=1798761600
now=$((seen + 30))

fail() { echo "FAIL: $*" >&2; exit 1; }

command -v sqlite3 > /dev/null || fail "sqlite3 is not installed (scripts/bootstrap)"
seed_save() {
  rm -rf "$save" && mkdir -p "$save"
  sqlite3 "$save/save.db" "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
    INSERT INTO kv VALUES
      ('GameData', '{\"money\":1000.0,\"stars\":0,\"centralObjectLevel\":0,\"segmentsLevels\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}'),
      ('LastSeen', '{\"seen\":$seen.0,\"owed\":5000.0,\"owedFor\":8100.0}');"
}
number_of() { sed -n "s/.*\"$1\": \([0-9.e+-]*\).*/\1/p" "$2" | head -1; }
money_of() { sed -n 's/.*"GameData": ".*money\\":\([0-9.e+-]*\),.*/\1/p' "$1"; }

# Where this build lays out the panel's button.
seed_save
"$town" --headless --seconds 1 --save-dir "$save" --assets "$assets" --now "$now" --print-layout > "$work/layout.json"
rect=$(grep -o '"Canvas/AwayPanel/Panel/Card/Collect":{[^}]*}' "$work/layout.json" | sed 's/.*"rect":\[\([^]]*\)\].*/\1/')
[ -n "$rect" ] || fail "the panel is not open over a save that owes money: $(head -c 400 "$work/layout.json")"
read -r x y < <(awk -F, '{ print $1 + $3 / 2, $2 + $4 / 2 }' <<< "$rect")

paid=0
owed=0
seed="${TOWN_KILL_SEED:-$$}"
RANDOM="$seed"
for ((round = 1; round <= rounds; round++)); do
  seed_save
  # The tap somewhere in the first 400 game seconds (a headless run plays a few hundred a second).
  at=$(awk "BEGIN { print 1 + $RANDOM % 400 }")
  printf '%s down %s %s\n%s up %s %s\n' "$at" "$x" "$y" "$(awk "BEGIN { print $at + 0.05 }")" "$x" "$y" > "$work/tap.txt"
  "$town" --headless --seconds 1000000 --save-dir "$save" --assets "$assets" --now "$now" --input "$work/tap.txt" \
    > /dev/null 2> "$work/run.err" &
  pid=$!
  sleep "$(awk "BEGIN { print (50 + $RANDOM % 950) / 1000 }")"
  kill -KILL "$pid" 2> /dev/null || fail "round $round: the game had already stopped: $(cat "$work/run.err")"
  wait "$pid" 2> /dev/null || true
  [ ! -s "$work/run.err" ] || fail "round $round: the killed run complained: $(cat "$work/run.err")"
  # The clock where the killed run left it, at most: no new time away is priced.
  "$town" --headless --seconds 0.02 --save-dir "$save" --assets "$assets" --now "$now" --dump-state \
    > "$work/check.json" 2> "$work/check.err" || fail "round $round: the run after the kill failed: $(cat "$work/check.err")"
  money=$(money_of "$work/check.json")
  left=$(number_of awayOwed "$work/check.json")
  [ -n "$money" ] && [ -n "$left" ] || fail "round $round: no money or owed amount: $(cat "$work/check.json")"
  awk "BEGIN { exit !($money + $left == 6000) }" ||
    fail "round $round (seed $seed, tap at $at s): money $money and $left owed do not add up to 6000"
  if awk "BEGIN { exit !($left == 0) }"; then paid=$((paid + 1)); else owed=$((owed + 1)); fi
done
echo "away kill checks passed: $rounds kills, $paid after the collect, $owed before it"
