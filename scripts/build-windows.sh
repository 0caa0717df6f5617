#!/usr/bin/env bash
# Builds the Windows programs, their tests and the installer into build-win/ with MinGW-w64
# and the cross-built Qt prefix from ../shared/windows/, which it unpacks there once.
# The programs land in build-win/bin with everything they load beside them (the Qt and
# MinGW DLLs, the platform and image plug-ins, the toolkit's Russian translations), so the
# folder starts anywhere. Test programs run under Wine in a throwaway prefix
# (build-win/wineprefix) through scripts/wine-run.
#   scripts/build-windows.sh            everything
#   scripts/build-windows.sh TARGET...  those targets
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-win"
# PICTORA_MINGW_ARCHIVE names another build of the prefix (build-qt-mingw.sh beside it).
archive="${PICTORA_MINGW_ARCHIVE:-$root/../shared/windows/qt6-mingw-6.4.2.tar.xz}"
prefix="$build/qt6-mingw"

# The cross compiler, Wine to run what it makes, makensis for the installer; the host Qt
# gives moc, rcc and the Russian translations.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 nsis
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n)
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
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

# The prefix is unpacked again only when the archive changes.
mkdir -p "$build"
stamp="$prefix/.archive"
[ -f "$archive" ] || { echo "build-windows: $archive is missing" >&2; exit 1; }
signature="$(realpath "$archive") $(stat -c '%s %Y' "$archive")"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$signature" ]; then
  rm -rf "$prefix"
  tar -C "$build" -xf "$archive"
  # A DLL damaged in the archive would crash every program before main under Wine.
  if ! python3 "$root/scripts/check-pe.py" "$prefix"/bin/*.dll "$prefix"/plugins/*/*.dll; then
    echo "build-windows: $archive holds damaged DLLs; rebuild it with build-qt-mingw.sh" \
      "beside it and name the new one in PICTORA_MINGW_ARCHIVE" >&2
    exit 1
  fi
  echo "$signature" >"$stamp"
fi

# A Wine prefix of its own, made before the build runs test programs to list their tests.
"$root/scripts/wine-run" wineboot --init

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-toolchain.cmake" \
    -DPICTORA_TESTS=ON -DPICTORA_BENCH=OFF -DPICTORA_FUZZ=OFF
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" -j"$(nproc)" --target "$@"
else
  cmake --build "$build" -j"$(nproc)"
fi
