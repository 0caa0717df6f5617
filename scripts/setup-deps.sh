#!/usr/bin/env bash
# Installs from Debian's packages what is missing, and only that.
#   scripts/setup-deps.sh            what the program needs and what the tests need
#   scripts/setup-deps.sh --program  what the program needs to build and run (./run.sh)
set -euo pipefail

# Building and running the program: the toolkit, libjpeg and the libraries of the further
# picture kinds (PNG, WebP, HEIF/AVIF, JPEG XL), the desktop back ends' libraries, the fonts
# that show its Russian texts and the toolkit's Russian translations.
program=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev
  libspng-dev libspng0 libwebp-dev libwebp7 libwebpdemux2 libheif-dev libheif1
  libjxl-dev libjxl0.7
  fonts-dejavu-core fonts-dejavu-extra qt6-translations-l10n
  libglib2.0-dev libxcb1-dev libxcb-randr0-dev libfontconfig-dev
  qt6-wayland
)
# The tests, checks, benchmarks and fuzzing: the test frameworks, a display server, the
# real desktop software the back ends are tested against, the package check, and the Windows
# build (MinGW-w64), its tests under Wine and its installer (NSIS).
tests=(
  python3 clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox x11-utils x11-xserver-utils xdotool libjpeg-turbo-progs
  libpng-dev zlib1g-dev webp libheif-examples libjxl-tools netpbm
  desktop-file-utils dpkg-dev file
  libglib2.0-bin libxcb-res0-dev
  gsettings-desktop-schemas cinnamon-desktop-data mate-desktop-common
  dbus dbus-bin dbus-x11 xfconf libxfconf-0-3 python3-dbusmock
  sway swaybg grim
  pcmanfm pcmanfm-qt xfdesktop4 gnome-shell
  plasma-workspace plasma-desktop kwin-wayland qtwayland5 libkf5screen-bin
  g++-mingw-w64-x86-64-posix wine wine64 nsis
)
if [ "${PICTORA_WITH_CLANG:-1}" = 1 ]; then
  tests+=(clang libclang-rt-14-dev)
fi

packages=("${program[@]}")
if [ "${1:-}" != --program ]; then
  packages+=("${tests[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
