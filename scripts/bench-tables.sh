#!/usr/bin/env bash
# Prints the live-table figures of the test build, measured inside the program: open to first draw
# of a 10,000-row table, typing in one of its cells, and the table engine's format and sort of
# 10,000 rows (in the web view and in Node), each beside its target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/tables.mjs 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
