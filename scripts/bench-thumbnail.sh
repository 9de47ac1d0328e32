#!/usr/bin/env bash
# Prints the thumbnailer's figures on a 20 KB note: wall time and peak memory of fresh processes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_THUMBNAILER="${ORVEX_THUMBNAILER:-$root/build/test/host/quicklook/bin/orvex-quicklook-thumbnail}"
[[ -x "$ORVEX_THUMBNAILER" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/thumbnail.mjs 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
