#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed program from a
# scratch home folder on the offscreen platform; starts the build copy from another
# folder; validates the menu entry; builds the Debian package.
# Usage: scripts/check-install.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/pictora bin/pict4 share/pictora/pics/fon.bmp share/pictora/pics/not.bmp \
    share/pictora/pics/fon2.bmp "share/pictora/zoom in.cur" "share/pictora/zoom out.cur" \
    share/pictora/def_options.ini share/applications/pictora.desktop \
    share/icons/hicolor/scalable/apps/pictora.svg; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
# The plug-ins both programs load when first needed: the GNOME family's back end and the
# HEIF, AVIF and JPEG XL decoders.
for module in pictora_gsettings pictora_pictures; do
  if [ -e "$build/bin/$module.so" ]; then
    compgen -G "$prefix/lib*/pictora/$module.so" >/dev/null ||
      fail "not installed: lib/pictora/$module.so"
  fi
done
desktop-file-validate "$prefix/share/applications/pictora.desktop" || fail "menu entry is not valid"

# Starts a program from a folder with a fresh home; it must run until stopped without
# reporting an error (errors are shown in a box and written to standard error).
start() {
  local program="$1" folder="$2" home="$scratch/home-$3"
  mkdir -p "$home/Pictures"
  local rc=0
  (cd "$folder" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen \
    timeout 4 "$program" >"$scratch/out-$3" 2>&1) || rc=$?
  [ "$rc" = 124 ] || { cat "$scratch/out-$3" >&2; fail "$program ended early (exit $rc)"; }
  if grep -Eq '^(pictora\.[a-z]+: )?Pictora v4\.5: ' "$scratch/out-$3"; then
    cat "$scratch/out-$3" >&2
    fail "$program reported an error started from $folder"
  fi
}
mkdir -p "$scratch/home-installed"
start "$prefix/bin/pictora" "$scratch/home-installed" installed
# Nothing is written into the prefix; the registry store lives in the user's data folder.
[ ! -e "$prefix/bin/options.ini" ] && [ ! -e "$prefix/share/pictora/options.ini" ] ||
  fail "the installed program wrote into its prefix"
[ -d "$scratch/home-installed/.local/share/Pictora" ] || fail "no registry store in the data folder"
mkdir -p "$scratch/home-build"
start "$build/bin/pictora" "$scratch/home-build" build

# The Debian package, with the runtime libraries as its dependencies.
if [ "${PICTORA_SKIP_PACKAGE:-0}" != 1 ]; then
  (cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null 2>&1) || fail "cpack failed"
  deb="$(ls "$scratch"/package/*.deb)"
  depends="$(dpkg-deb -f "$deb" Depends)"
  for package in libqt6widgets6 libjpeg62-turbo fonts-dejavu-core fonts-dejavu-extra \
    qt6-translations-l10n qt6-wayland; do
    grep -q "$package" <<<"$depends" || fail "package does not depend on $package: $depends"
  done
  # The libraries of the further picture kinds this build reads, linked in or through the
  # decoders' plug-in.
  linked="$(ldd "$build/bin/pictora"; if [ -e "$build/bin/pictora_pictures.so" ]; then
    ldd "$build/bin/pictora_pictures.so"; fi)"
  for pair in libspng:libspng0 libwebp.so:libwebp7 libwebpdemux:libwebpdemux2 libheif:libheif1 \
    libjxl.so:libjxl0.7; do
    if grep -q "${pair%%:*}" <<<"$linked"; then
      grep -q "${pair##*:}" <<<"$depends" || fail "package does not depend on ${pair##*:}: $depends"
    fi
  done
  dpkg-deb -c "$deb" >"$scratch/contents"
  grep -q './usr/share/applications/pictora.desktop' "$scratch/contents" ||
    fail "package lacks the menu entry"
  grep -q './usr/bin/pict4' "$scratch/contents" || fail "package lacks pict4"
  for module in pictora_gsettings pictora_pictures; do
    if [ -e "$build/bin/$module.so" ]; then
      grep -q "/pictora/$module.so" "$scratch/contents" || fail "package lacks $module.so"
    fi
  done
  if [ -n "${PICTORA_KEEP_PACKAGE:-}" ]; then cp "$deb" "$PICTORA_KEEP_PACKAGE"; fi
fi
echo "check-install: ok"
