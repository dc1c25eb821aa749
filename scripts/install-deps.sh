#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# Safe to run again: packages already present are left alone.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libwxgtk3.2-dev libx11-dev zlib1g-dev nlohmann-json3-dev
  libpng-dev libtiff-dev libjpeg-dev liblcms2-dev libopencv-imgproc-dev libopencv-core-dev
  libcli11-dev libexiv2-dev
  xvfb xauth clang libclang-rt-14-dev
  libjxl-testdata lomiri-wallpapers-16.04
  libvips-tools graphicsmagick
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
