#!/usr/bin/env bash
# Start-up figures of the test build beside ghostwriter and apostrophe, interleaved in one run on
# the same 20 KB note (or the note given as argument): first paint, note text visible and memory
# with one window. How "visible" is decided for each program: tests/bench/startup.mjs.
# RUNS=n sets the rounds (7); PROGRAMS=orvex,ghostwriter,apostrophe picks the programs (PROGRAMS=orvex:
# Orvex alone, for its memory); MEMORY_ROUNDS=last measures memory in the last round only;
# ORVEX_BASELINE_BINARY=path adds another build of Orvex to the rounds (before and after).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVEX_BINARY="${ORVEX_BINARY:-$root/build/test/host/orvex}"
[[ -x "$ORVEX_BINARY" ]] || bash "$root/scripts/build.sh" test
cd "$root"

# The editors compared against are Debian packages, installed here rather than by setup (CI does
# not need them). apostrophe imports chardet without depending on it in Debian 12.
missing=()
for package in ghostwriter apostrophe python3-chardet; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "bench-startup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The screen sampler that decides when each program's note is visible.
ink="$root/build/bench/screen_ink"
mkdir -p "$(dirname "$ink")"
if [[ ! -x "$ink" || "$root/tests/bench/screen_ink.c" -nt "$ink" ]]; then
  cc -O2 -o "$ink" "$root/tests/bench/screen_ink.c" -lX11 -lXext
fi
export SCREEN_INK="$ink"

exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  node tests/bench/startup.mjs "$@" 2> >(grep -v -E 'dbus-daemon|SpiRegistry|dbind-WARNING|XDG_RUNTIME_DIR|pandoc|multimarkdown|cmark|Sandboxing' >&2)
