#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking the suite needs.
# Idempotent: when everything is already present it asks no package server at all.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  qt6-base-dev libblkid-dev
  socat dbus dbus-daemon dbus-bin
  # the real-window tests (tools/xharness): X server, window manager, tray host,
  # input, window properties and pictures
  xvfb xauth openbox trayer xdotool x11-utils imagemagick
  # the ticket previews' monospaced font, and rendering a PDF page in their test
  fonts-dejavu-core poppler-utils
  # the office's USB tests make and loop-mount a labelled image
  e2fsprogs mount
  # the packaging tests: desktop entries, the service unit, the package's dependencies
  desktop-file-utils systemd dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
