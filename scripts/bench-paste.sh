#!/usr/bin/env bash
# Prints the time from pasting a large image to its link in the note, the longest frame gap and
# the longest host round trip meanwhile, measured inside the program (tests/bench/paste.mjs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/paste.mjs 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
