#!/usr/bin/env bash
# Prints the editor figures of the test build, measured inside the program: render time of a 1 MB
# note beside marked alone, open-to-editable time of a 1 MB note, and keystroke-to-paint latency in
# a 300 KB note beside a bare editor, among others (tests/bench/editor.mjs lists them all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/editor.mjs 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
