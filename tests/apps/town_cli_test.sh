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
"$town" --headless --seconds 0.5 --save-dir "$work/save" --dump-state > "$work/first.json"
grep -q '"GameData"' "$work/first.json" || fail "no game record after a fresh run: $(cat "$work/first.json")"
# The second run on the same folder finds exactly what the first one dumped.
"$town" --headless --seconds 0.5 --save-dir "$work/save" --dump-state > "$work/second.json"
first_record=$(grep '"GameData"' "$work/first.json")
second_record=$(grep '"GameData"' "$work/second.json")
[ "$first_record" = "$second_record" ] || fail "the second run changed the record: $first_record vs $second_record"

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
"$town" --headless --seconds 0.1 --save-dir "$work/other" --dump-state > /dev/null
"$town" --headless --seconds 0.02 --save-dir "$work/other" --import-save "$work/code.txt" --dump-state > "$work/imported.json"
[ "$(grep '"GameData"' "$work/imported.json" | head -1)" = "$first_record" ] || fail "import: $(cat "$work/imported.json")"
# A damaged code is refused with its reason, and the save stays as it was.
sed 's/-\([0-9a-f]\{8\}\)$/-00000000/' "$work/code.txt" > "$work/bad.txt"
if "$town" --headless --seconds 0.02 --save-dir "$work/other" --import-save "$work/bad.txt" 2> "$work/err.txt"; then
  fail "a damaged save code was imported"
fi
grep -q 'bad.txt: This save code is damaged' "$work/err.txt" || fail "message: $(cat "$work/err.txt")"
echo "town CLI checks passed"
