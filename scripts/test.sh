#!/usr/bin/env bash
# Sets everything up, builds the test build and runs every test: the host's
# C++ suites (unit and GUI under Xvfb), the front end's Vitest suites and the
# end-to-end tests that drive the real program through WebKitWebDriver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" test

status=0
echo "== host tests (CTest)"
ctest --test-dir "$root/build/test/host" --output-on-failure -j "$(nproc)" || status=1

echo "== front-end import layers (no cycles, nothing runs up)"
node "$root/scripts/check-imports.mjs" "$root/app/web" || status=1
node --test "$root/scripts/check-imports.test.mjs" || status=1

echo "== front-end tests (Vitest)"
(cd "$root/app/web" && npx vitest run) || status=1

echo "== end-to-end tests (WebKitWebDriver under Xvfb)"
export ORVEX_BINARY="$root/build/test/host/orvex"
(cd "$root/tests/e2e" && dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node --test --test-concurrency=1 --test-reporter=spec specs/) || status=1

exit $status
