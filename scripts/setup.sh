#!/usr/bin/env bash
# Installs what Orvex needs to build, run and test on Debian 12: the Debian
# packages (as root, with apt-get) and the npm packages from the lock files.
# Every step is skipped when it is already done.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ clang cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libayatana-appindicator3-dev
  nlohmann-json3-dev libsodium-dev liblmdb-dev libbrotli-dev zlib1g-dev libsqlite3-dev libicu-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev libjavascriptcoregtk-4.0-bin
  xvfb xauth dbus dbus-bin dbus-x11 webkit2gtk-driver x11-utils xdotool
  # file-manager previews and thumbnails: charset guessing of notes that are not UTF-8
  libuchardet-dev
  gstreamer1.0-plugins-good
  fonts-dejavu-core
  # the EGL driver for machines without a GPU (app/host/src/shell/no_gpu_egl): libglvnd's vendor interface
  libglvnd-core-dev libegl-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || [[ $(node -p 'process.versions.node.split(".")[0]') -lt 20 ]]; then
  echo "setup: Node.js 20 or newer is required (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm packages, reinstalled only when the lock file changed.
install_npm() {
  local dir=$1
  [[ -f "$dir/package-lock.json" ]] || return 0
  local stamp="$dir/node_modules/.orvex-lock-hash"
  local hash
  hash=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$hash" ]]; then return 0; fi
  echo "setup: npm ci in ${dir#"$root"/}"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$hash" > "$stamp"
}
install_npm "$root/app/web"
install_npm "$root/tests/e2e"
