#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that the build, the tests and the
# benchmarks need. Safe to run again: it asks apt only for what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev python3
  # libraries
  libboost1.81-dev libboost-filesystem1.81-dev libboost-system1.81-dev
  libboost-regex1.81-dev libboost-thread1.81-dev libboost-locale1.81-dev
  libboost-date-time1.81-dev libboost-stacktrace1.81-dev
  libpugixml-dev libyaml-cpp-dev nlohmann-json3-dev libhiredis-dev
  libpng-dev libwebp-dev zlib1g-dev libzip-dev libglew-dev libutf8proc-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri glslang-tools libcairo2-dev libfreetype-dev libfontconfig-dev
  # the faces that Windows font names map to (GDI text): Calibri, Arial and Helvetica,
  # Tahoma, MS Shell Dlg and Geneva
  fonts-crosextra-carlito fonts-liberation2 fonts-dejavu-core
  # windows on an X11 display; its tests: a private X server, input through XTEST, and
  # xwininfo and xwd as independent readers of window geometry and pixels
  libx11-dev xvfb xdotool x11-utils x11-apps
  # the desktop's opener, through which documents, folders and web addresses are opened
  xdg-utils
  # gcore, which writes the motherboard utility's crash dumps
  gdb
  # independent peers used by the tests
  rapidjson-dev redis-server liblnk-utils icoutils binutils-mingw-w64-x86-64
  libxml2-utils python3-yaml zip unzip
  # the stand-in local server that the server client's tests talk to (WebSocket on Python)
  python3-websockets
  # reference decodes of PNG pictures (PIL) and WebP pictures made from them (cwebp)
  python3-pil webp
  # pahole reads record layouts back from debug information
  dwarves
  # the design functions checked against numpy and mpmath; the frequency-response plot
  python3-numpy python3-mpmath python3-matplotlib
  # peers of the sample-rate converters and the level analysis in benchmarks and reports
  libsamplerate0-dev libsoxr-dev libebur128-dev
  # the 32-bit tree (scripts/build32.sh): g++ -m32, qemu-user to run its programs, the
  # i386 libraries (yaml-cpp's runtime only: its development package is not multiarch),
  # and curl and openssl for the downloader's tests
  g++-multilib qemu-user curl openssl
  libboost1.81-dev:i386 libboost-filesystem1.81-dev:i386 libboost-system1.81-dev:i386
  libboost-regex1.81-dev:i386 libboost-thread1.81-dev:i386 libboost-locale1.81-dev:i386
  libboost-date-time1.81-dev:i386
  libpugixml-dev:i386 libutf8proc-dev:i386 libzip-dev:i386 libgtest-dev:i386 libgmock-dev:i386
  libyaml-cpp0.7:i386
  # the MinGW-w64 headers that the Windows numbers of the platform layer are checked against
  mingw-w64-common
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# The i386 packages need the architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
