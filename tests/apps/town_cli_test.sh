#!/usr/bin/env bash
# Black-box checks of the town binary: a headless run saves and a second run restores it; bad
# input stops the start with one message naming the file and the field, and a non-zero exit.
set -euo pipefail
town="$1"
assets="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A fresh save folder: the run grants the starting money and saves it.
"$town" --headless --seconds 0.5 --save-dir "$work/fresh" --dump-state > "$work/fresh.json"
grep -q '"GameData"' "$work/fresh.json" || fail "no game record after a fresh run: $(cat "$work/fresh.json")"
fresh_record=$(grep '"GameData"' "$work/fresh.json")

# A run that makes progress: a tap on the lawnmower's button (where this build lays it out) buys
# it with part of the starting money.
"$town" --headless --seconds 0.1 --save-dir "$work/layout" --print-layout > "$work/layout.json"
rect=$(grep -o '"Canvas/Bottom/Row/LawnmowerButton/Question":{[^}]*}' "$work/layout.json" | sed 's/.*"rect":\[\([^]]*\)\].*/\1/')
[ -n "$rect" ] || fail "the layout names no lawnmower button: $(head -c 300 "$work/layout.json")"
IFS=, read -r x y w h <<< "$rect"
cx=$(awk "BEGIN { print $x + $w / 2 }")
cy=$(awk "BEGIN { print $y + $h / 2 }")
printf '1.0 down %s %s\n1.05 up %s %s\n' "$cx" "$cy" "$cx" "$cy" > "$work/buy.txt"
"$town" --headless --seconds 4 --save-dir "$work/save" --input "$work/buy.txt" --dump-state > "$work/first.json"
first_record=$(grep '"GameData"' "$work/first.json")
first_mower=$(grep '"Lawnmower": "' "$work/first.json") || fail "the tap bought no lawnmower: $(cat "$work/first.json")"
[ "$first_record" != "$fresh_record" ] || fail "the purchase left the game record as a fresh game's: $first_record"

# The next run on the same folder starts from that progress: the same game record (nothing earns
# before a lot is bought) and the lawnmower at its level, a little further along its path.
"$town" --headless --seconds 0.5 --save-dir "$work/save" --dump-state > "$work/second.json"
second_record=$(grep '"GameData"' "$work/second.json")
[ "$first_record" = "$second_record" ] || fail "the game record was not restored: $first_record vs $second_record"
second_mower=$(grep '"Lawnmower": "' "$work/second.json") || fail "the lawnmower was not restored: $(cat "$work/second.json")"
level() { sed 's/.*level[^0-9]*\([0-9]*\).*/\1/' <<< "$1"; }
position() { sed 's/.*position[^0-9]*\([0-9.e-]*\).*/\1/' <<< "$1"; }
[ "$(level "$first_mower")" = 1 ] && [ "$(level "$second_mower")" = 1 ] ||
  fail "lawnmower levels: $first_mower then $second_mower"
awk "BEGIN { exit !($(position "$second_mower") > $(position "$first_mower")) }" ||
  fail "the lawnmower did not go on from where it was: $first_mower then $second_mower"
grep -q '"Lawnmower": 1' "$work/second.json" || fail "the summary lost the lawnmower: $(cat "$work/second.json")"

# A balance asset without a field: no start, one message, non-zero exit.
cp -r "$assets" "$work/assets"
grep -v '"baseStars"' "$assets/Data/Settings.json" > "$work/assets/Data/Settings.json"
if "$town" --headless --seconds 0.1 --save-dir "$work/save2" --assets "$work/assets" 2> "$work/err.txt"; then
  fail "a balance asset without baseStars started"
fi
grep -q 'Settings.json: field "baseStars": missing' "$work/err.txt" || fail "message: $(cat "$work/err.txt")"
[ "$(wc -l < "$work/err.txt")" -eq 1 ] || fail "expected one line: $(cat "$work/err.txt")"

# Not JSON at all.
echo "baseMoney = 5" > "$work/assets/Data/Settings.json"
if "$town" --headless --seconds 0.1 --save-dir "$work/save2" --assets "$work/assets" 2> "$work/err.txt"; then
  fail "a balance asset that is not JSON started"
fi
grep -q 'Settings.json: not valid JSON' "$work/err.txt" || fail "message: $(cat "$work/err.txt")"

# Tables too short for the scene: one message naming each field and the length needed.
cp "$assets/Data/Settings.json" "$work/assets/Data/Settings.json"
sed -i 's/"baseIncomeVan": \[[0-9, ]*\]/"baseIncomeVan": [40, 80]/' "$work/assets/Data/Settings.json"
if "$town" --headless --seconds 0.1 --save-dir "$work/save2" --assets "$work/assets" 2> "$work/err.txt"; then
  fail "a van income table of two entries started"
fi
grep -q 'baseIncomeVan has 2 entries, needs 7' "$work/err.txt" || fail "message: $(cat "$work/err.txt")"

# A bad input script names its file and line.
printf '0.5 down 10 10\n1.0 press 10 10\n' > "$work/input.txt"
if "$town" --headless --seconds 0.1 --save-dir "$work/save3" --input "$work/input.txt" 2> "$work/err.txt"; then
  fail "a bad input script was accepted"
fi
grep -q 'input.txt:2: unknown event "press"' "$work/err.txt" || fail "message: $(cat "$work/err.txt")"
# A save code carries the game to a fresh folder; the folder's own save is kept aside.
"$town" --headless --seconds 0.1 --save-dir "$work/save" --export-save "$work/code.txt" > /dev/null
grep -q '^TINYTOWN1-' "$work/code.txt" || fail "export wrote: $(cat "$work/code.txt")"
"$town" --headless --seconds 0.1 --save-dir "$work/other" --dump-state > "$work/other.json"
other_record=$(grep '"GameData"' "$work/other.json")
"$town" --headless --seconds 0.02 --save-dir "$work/other" --import-save "$work/code.txt" --dump-state > "$work/imported.json"
[ "$(grep '"GameData"' "$work/imported.json" | head -1)" = "$first_record" ] || fail "import: $(cat "$work/imported.json")"
# A damaged code is refused with its reason, and the save stays as it was.
sed 's/-\([0-9a-f]\{8\}\)$/-00000000/' "$work/code.txt" > "$work/bad.txt"
if "$town" --headless --seconds 0.02 --save-dir "$work/other" --import-save "$work/bad.txt" 2> "$work/err.txt"; then
  fail "a damaged save code was imported"
fi
grep -q 'bad.txt: This save code is damaged' "$work/err.txt" || fail "message: $(cat "$work/err.txt")"
# The import undone: the folder's own town is back, the lawnmower the code brought gone; with
# nothing more to undo the run stops saying so.
"$town" --headless --seconds 0.02 --save-dir "$work/other" --undo-import --dump-state > "$work/undone.json"
[ "$(grep '"GameData"' "$work/undone.json" | head -1)" = "$other_record" ] || fail "undo: $(cat "$work/undone.json")"
if grep -q '"Lawnmower": "' "$work/undone.json"; then fail "the undo kept the imported lawnmower"; fi
if "$town" --headless --seconds 0.02 --save-dir "$work/other" --undo-import 2> "$work/err.txt"; then
  fail "a second undo of one import ran"
fi
grep -q '^town: There is no import to undo' "$work/err.txt" || fail "message: $(cat "$work/err.txt")"

# The window build without a display: the game stops at once with one line and exit 2 (no game
# drawn for ever where nobody sees it), whether no display is named or the one named is gone;
# asked to draw off screen, or for a run that ends by itself, it plays off screen and says so in
# no more than one line (no sound system's complaints on a machine without a sound card).
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER)
status=0
"${nodisplay[@]}" timeout 60 "$town" --save-dir "$work/window" 2> "$work/err.txt" || status=$?
if grep -q 'this build has no window' "$work/err.txt"; then
  echo "town CLI checks passed (headless build: no window checks)"
  exit 0
fi
while IFS='|' read -r display args want_status want_err; do
  status=0
  "${nodisplay[@]}" ${display:+DISPLAY=$display} timeout 120 "$town" --save-dir "$work/window" $args \
    > /dev/null 2> "$work/err.txt" || status=$?
  [ "$status" = "$want_status" ] || fail "DISPLAY='$display' town $args: exit $status, not $want_status: $(cat "$work/err.txt")"
  [ "$(wc -l < "$work/err.txt")" -le 1 ] || fail "DISPLAY='$display' town $args: more than one line: $(cat "$work/err.txt")"
  if [ -z "$want_err" ]; then [ ! -s "$work/err.txt" ]; else grep -q "$want_err" "$work/err.txt"; fi ||
    fail "DISPLAY='$display' town $args: message: $(cat "$work/err.txt")"
done <<'CASES'
||2|^town: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)
:4242||2|^town: no display to open the window on (DISPLAY=:4242 cannot be reached)
|--offscreen --quit-after 0.2|0|
|--quit-after 0.2|0|^town: no display; drawing off screen
CASES
# The wall clock: headless has none unless --now or --away sets it; it then moves with the frames.
seen_of() { sed -n 's/.*"LastSeen": ".*seen\\":\([0-9.e+-]*\),.*/\1/p' "$1"; }
"$town" --headless --seconds 0.5 --save-dir "$work/clock" --assets "$assets" --dump-state > "$work/clock.json"
! grep -q '"LastSeen"' "$work/clock.json" || fail "a run without a clock wrote a last-seen time: $(cat "$work/clock.json")"
if "$town" --headless --seconds 0.1 --save-dir "$work/clock" --assets "$assets" --away 60 2> "$work/err.txt"; then
  fail "--away over a save never seen ran"
fi
grep -q 'needs a save that was seen before' "$work/err.txt" || fail "--away message: $(cat "$work/err.txt")"
"$town" --headless --seconds 2 --save-dir "$work/clock" --assets "$assets" --now 2027-01-02T14:30:00Z --dump-state > "$work/clock.json"
seen=$(seen_of "$work/clock.json")
awk "BEGIN { exit !($seen >= 1798900200 + 1.9 && $seen <= 1798900200 + 2.1) }" || fail "--now: last seen at $seen"
grep -q '"awayOwed": 0.0' "$work/clock.json" || fail "--now over a save with no last-seen time owes: $(cat "$work/clock.json")"
"$town" --headless --seconds 0.5 --save-dir "$work/clock" --assets "$assets" --away 7200 --dump-state > "$work/clock.json"
seen2=$(seen_of "$work/clock.json")
awk "BEGIN { exit !($seen2 >= $seen + 7200.4 && $seen2 <= $seen + 7200.6) }" || fail "--away 7200: last seen at $seen2 after $seen"
"$town" --headless --seconds 0.5 --save-dir "$work/clock" --assets "$assets" --dump-state > "$work/clock.json"
[ "$(seen_of "$work/clock.json")" = "$seen2" ] || fail "a run without a clock moved the last-seen time"
"$town" --headless --seconds 0.5 --save-dir "$work/clock" --assets "$assets" --now 1798000000 --dump-state > "$work/clock.json"
awk "BEGIN { exit !($(seen_of "$work/clock.json") < 1798000001) }" || fail "a clock set back did not reset the last-seen time"
for bad in "--now yesterday" "--now 2027-13-01T00:00Z" "--away -5" "--now 1798000000 --away 5"; do
  status=0
  "$town" --headless --seconds 0.1 --save-dir "$work/clock" --assets "$assets" $bad > /dev/null 2> "$work/err.txt" || status=$?
  [ "$status" = 2 ] || fail "town $bad: exit $status, not 2: $(cat "$work/err.txt")"
done
echo "town CLI checks passed"
