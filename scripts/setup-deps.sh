#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3 clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra qt6-translations-l10n
  xvfb xauth
  desktop-file-utils dpkg-dev file
  libglib2.0-dev libglib2.0-bin libxcb1-dev libxcb-randr0-dev libxcb-res0-dev
  gsettings-desktop-schemas cinnamon-desktop-data mate-desktop-common
  dbus dbus-bin xfconf libxfconf-0-3 python3-dbusmock
  sway swaybg grim
  g++-mingw-w64-x86-64-posix
)
if [ "${PICTORA_WITH_CLANG:-1}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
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
