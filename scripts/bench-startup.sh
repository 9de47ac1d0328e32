#!/usr/bin/env bash
# Prints the start-up figures of the test build: first paint and memory with one window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/startup.mjs "${1:-samples/notes/Welcome.md}" 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
