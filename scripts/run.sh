#!/usr/bin/env bash
# Sets everything up, builds Orvex and opens it on the bundled sample notes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release
exec "$root/build/release/host/orvex" "$root/samples/notes/Welcome.md"
