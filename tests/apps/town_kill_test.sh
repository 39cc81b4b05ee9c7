#!/usr/bin/env bash
# The real binary killed at random moments: a town that earns (the lawnmower bought, the first lot
# bought) plays flat out with the boost held, saving many times a second, and is SIGKILLed again
# and again over the same save folder. After each kill a short run must find the store whole: no complaint from the
# store, no file set aside, the game record and the lawnmower's record present, the money never
# less than the run before found (the town only earns), the purchases kept.
#   town_kill_test.sh TOWN ASSETS [ROUNDS]   (ROUNDS also from TOWN_KILL_ROUNDS; default 12)
set -euo pipefail
town="$1"
assets="$2"
rounds="${3:-${TOWN_KILL_ROUNDS:-12}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
save="$work/save"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The centre of an interface element in the layout a run printed.
centre() {
  local rect x y w h
  rect=$(grep -o "\"$2\":{[^}]*}" "$1" | sed 's/.*"rect":\[\([^]]*\)\].*/\1/' | tail -n 1)
  [ -n "$rect" ] || fail "the layout names no $2"
  IFS=, read -r x y w h <<< "$rect"
  awk "BEGIN { print $x + $w / 2, $y + $h / 2 }"
}

tap() { printf '%s down %s %s\n%s up %s %s\n' "$1" "$2" "$3" "$(awk "BEGIN { print $1 + 0.05 }")" "$2" "$3"; }

# The town that earns: buy the lawnmower, then (once its lot button shows) the first lot.
"$town" --headless --seconds 0.1 --save-dir "$work/layout" --assets "$assets" --print-layout > "$work/layout1.json"
read -r mx my <<< "$(centre "$work/layout1.json" "Canvas/Bottom/Row/LawnmowerButton/Question")"
tap 1.0 "$mx" "$my" > "$work/buy-mower.txt"
"$town" --headless --seconds 4 --save-dir "$save" --assets "$assets" --input "$work/buy-mower.txt" --print-layout \
  > "$work/layout2.json"
read -r lx ly <<< "$(centre "$work/layout2.json" "Canvas/LotButtons/Lot0")"
tap 0.5 "$lx" "$ly" > "$work/buy-lot.txt"
"$town" --headless --seconds 20 --save-dir "$save" --assets "$assets" --input "$work/buy-lot.txt" > /dev/null
# The boost, held on the open road below the monument for the whole run.
echo "0.1 down 270 250" > "$work/hold.txt"

money_of() { sed -n 's/.*"GameData": ".*money\\":\([0-9.e+-]*\),.*/\1/p' "$1"; }

check() {
  local out="$work/check.json" err="$work/check.err"
  "$town" --headless --seconds 0.02 --save-dir "$save" --assets "$assets" --dump-state > "$out" 2> "$err" ||
    fail "$1: the run after the kill failed: $(cat "$err")"
  [ ! -s "$err" ] || fail "$1: the run after the kill complained: $(cat "$err")"
  grep -q '"Lawnmower": "' "$out" || fail "$1: no lawnmower record: $(cat "$out")"
  grep -q '"Lawnmower": 1' "$out" || fail "$1: the lawnmower is not at level 1: $(cat "$out")"
  grep -q 'segmentsLevels\\":\[1,' "$out" || fail "$1: the first lot is not bought: $(grep GameData "$out")"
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
