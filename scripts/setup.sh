#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the demo need.
# Idempotent; run as root (or with sudo available).
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev libgl-dev
  libzip-dev zip unzip zlib1g-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev
  libgraphicsmagick1-dev libmagickcore-6.q16-dev libmagickcore-6.q16-6-extra fonts-urw-base35 libjpeg-turbo-progs
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev ffmpeg
  fonts-liberation fonts-dejavu-core
  xvfb xauth imagemagick libvips-tools xdotool
  pulseaudio pulseaudio-utils espeak-ng
  libxcb1-dev libxcb-randr0-dev
  x11-xserver-utils xscreensaver xsecurelock dbus-daemon desktop-file-utils shared-mime-info groff-base
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
