#!/usr/bin/env bash
# Prints the canvas figures of the test build, measured inside the program: opening a 2,000-card
# canvas, frame times while dragging a card on it, and what saving an unedited or recoloured canvas
# writes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/canvas.mjs 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
