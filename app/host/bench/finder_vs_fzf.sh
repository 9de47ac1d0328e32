#!/usr/bin/env bash
# Runs the finder benchmark, then times `fzf --filter` (one process per query, as a
# command-line search would run) over the same generated path list with the same
# queries. fzf is installed here for this comparison only; the program never uses it.
# Usage: app/host/bench/finder_vs_fzf.sh [build folder]   (default: build/test/host)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build/test/host}
bench="$build/orvex_finder_bench"
[[ -x "$bench" ]] || { echo "build $bench first (cmake --build $build --target orvex_finder_bench)" >&2; exit 2; }

if ! command -v fzf >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends fzf >/dev/null
fi

work=$(mktemp -d /tmp/orvex-finder-vs-fzf.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
"$bench" "$work" || status=$?

echo
echo "fzf $(fzf --version | cut -d' ' -f1) --filter over the same $(wc -l < "$work/paths.txt") paths, one process per query:"
times=()
for round in 1 2 3 4 5; do
  while IFS= read -r query; do
    start=$(date +%s%N)
    fzf --filter "$query" < "$work/paths.txt" > /dev/null || true
    times+=($(( ($(date +%s%N) - start) / 1000 )))
  done < "$work/queries.txt"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  p50 = v[int(0.5 * (NR - 1) + 1.5)]; p99 = v[int(0.99 * (NR - 1) + 1.5)];
  printf "%-46s %9.2f ms\n%-46s %9.2f ms\n", "fzf --filter, 100,000 paths, p50", p50 / 1000, "fzf --filter, 100,000 paths, p99", p99 / 1000 }'
exit $status
