#!/usr/bin/env bash
# Prints key-to-paint latency and the longest frame while typing in a small note that embeds a
# note of about 21 MB, measured inside the program (tests/bench/embeds.mjs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/embeds.mjs 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
