#!/usr/bin/env bash
# The window tests: runs window_check (renderer or town) under a virtual X display at the
# game's portrait size. Skips (exit 77) when Xvfb is not installed.
#   window_test.sh renderer|town WINDOW_CHECK BINARY SCENE|ASSETS
set -euo pipefail
mode="$1"
check="$2"
binary="$3"
data="$4"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIP: xvfb-run is not installed (scripts/bootstrap --with window)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# No sound card under Xvfb: SDL's dummy audio keeps ALSA quiet.
export SDL_AUDIODRIVER=dummy
status=0
xvfb-run -a -s "-screen 0 540x960x24" "$check" "$mode" "$binary" "$data" "$work" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && [ -n "${TOWN_WINDOW_TEST_KEEP:-}" ]; then
  mkdir -p "$TOWN_WINDOW_TEST_KEEP" && cp -r "$work"/. "$TOWN_WINDOW_TEST_KEEP"/
  echo "screenshots kept in $TOWN_WINDOW_TEST_KEEP"
fi
exit "$status"
