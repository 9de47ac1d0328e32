#!/usr/bin/env bash
# Builds the front end and the host. Usage: build.sh release|test
# "test" also compiles the automation support and the test suites.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) test_build=OFF ;;
  test) test_build=ON ;;
  *) echo "usage: build.sh release|test" >&2; exit 2 ;;
esac

(cd "$root/app/web" && npm run --silent build)

build="$root/build/$kind/host"
jobs=$(nproc)
cmake -S "$root/app/host" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEX_TEST_BUILD="$test_build" -DORVEX_WEB_DIST="$root/app/web/dist" >/dev/null
cmake --build "$build" -j "$jobs"
