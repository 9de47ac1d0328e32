#!/usr/bin/env bash
# Runs one of the benchmarks in tests/bench (named as the first argument, e.g. editor.mjs) against
# the test build, in the program under a virtual screen and its own session bus, with the rest of
# the arguments. The build is made first when it is missing; ORVEX_BINARY picks another build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$1
shift
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node "tests/bench/$bench" "$@" 2> >(grep -v -E 'dbus-daemon|SpiRegistry' >&2)
