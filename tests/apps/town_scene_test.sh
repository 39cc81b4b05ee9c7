#!/usr/bin/env bash
# The committed town scene is what tools/town_scene.py writes, and --check tells when it is not.
set -euo pipefail
tool="$1"
python="${2:-python3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The shipped assets: any difference means someone edited the output or forgot to regenerate.
"$python" "$tool" --check || fail "assets/scenes differ from tools/town_scene.py's output: run it and commit"

# Writing elsewhere leaves a tree the check accepts; one changed byte, or a missing file, fails it.
"$python" "$tool" --out "$work" > /dev/null
"$python" "$tool" --check --out "$work" > /dev/null || fail "--check rejects what --out just wrote"
sed -i '0,/"Lot0"/s//"Lot00"/' "$work/scenes/Town.json"
if "$python" "$tool" --check --out "$work" > "$work/diff.txt" 2> "$work/err.txt"; then fail "--check accepted an edited scene"; fi
grep -q 'scenes/Town.json' "$work/err.txt" || fail "the message does not name the file: $(cat "$work/err.txt")"
grep -q '^-.*"Lot00"' "$work/diff.txt" || fail "no diff line shows the edit: $(head -5 "$work/diff.txt")"
"$python" "$tool" --out "$work" > /dev/null
rm "$work/scenes/TownLibrary.json"
if "$python" "$tool" --check --out "$work" 2> "$work/err.txt" > /dev/null; then fail "--check accepted a missing library"; fi
grep -q 'TownLibrary.json' "$work/err.txt" || fail "the message does not name the missing file: $(cat "$work/err.txt")"
echo "town scene generator: ok"
