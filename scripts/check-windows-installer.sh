#!/usr/bin/env bash
# Installs build-win/pictora-4.5-setup.exe silently in a fresh Wine prefix as an ordinary
# user, starts the installed pictora.exe (offscreen) and pict4.exe --next, uninstalls, and
# checks that nothing of the program is left: its folders, its Start-menu entry, its
# registry keys and values.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-win"
setup="$build/pictora-4.5-setup.exe"
fail() { echo "check-windows-installer: $*" >&2; exit 1; }
[ -f "$setup" ] || fail "$setup is missing (scripts/build-windows.sh makes it)"

export WINEPREFIX="$build/installer-prefix"
# No Linux menu entries from the Start-menu entry (winemenubuilder).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
rm -rf "$WINEPREFIX"
wine wineboot --init >/dev/null 2>&1
wineserver -w

# Where the prefix keeps the user's folders, as Linux paths.
unix_path() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
local_app_data="$(unix_path LOCALAPPDATA)"
app_data="$(unix_path APPDATA)"
[ -d "$local_app_data" ] || fail "no %LOCALAPPDATA% in the Wine prefix"
installed="$local_app_data/Programs/Pictora"
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/Pictora.lnk"

wine "$setup" /S
wineserver -w
for file in pictora.exe pict4.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll \
    platforms/qoffscreen.dll translations/qtbase_ru.qm pics/fon.bmp "zoom in.cur" def_options.ini; do
  [ -e "$installed/$file" ] || fail "not installed: $file"
done
[ ! -e "$installed/Qt6Test.dll" ] || fail "a test library was installed"
[ -f "$shortcut" ] || fail "no Start-menu entry"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pictora' \
  >/dev/null 2>&1 || fail "the uninstaller is not registered for the user"

# The installed program runs until it is stopped, and says nothing is wrong.
set +e
timeout 20 wine "$installed/pictora.exe" >"$build/installer-pictora.log" 2>&1
status=$?
set -e
[ $status -eq 124 ] || { cat "$build/installer-pictora.log" >&2; fail "pictora.exe ended ($status)"; }
wineserver -k || true
wineserver -w
# A list file the user saved beside the program is the user's and outlives it.
printf 'C:\\pictures\\one.bmp|C\r\n' >"$installed/my pictures.iml"

set +e
timeout 60 wine "$installed/pict4.exe" --next >"$build/installer-pict4.log" 2>&1
status=$?
set -e
[ $status -eq 0 ] || { cat "$build/installer-pict4.log" >&2; fail "pict4.exe --next failed ($status)"; }
wineserver -w

wine "$installed/uninstall.exe" /S
wineserver -w
# Only the user's list file is left in the program's folder.
left="$(cd "$installed" && find . -mindepth 1 | sort | tr '\n' ' ')"
[ "$left" = "./my pictures.iml " ] || fail "left in the program's folder: $left"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is left"
[ ! -e "$local_app_data/Pictora" ] || fail "left behind: %LOCALAPPDATA%\\Pictora"
wineserver -k || true
wineserver -w
# The registry as Wine saves it: no key or value of ours anywhere.
if grep -il 'pictora\|quillmarsh\|pict4' "$WINEPREFIX"/*.reg; then
  grep -in 'pictora\|quillmarsh\|pict4' "$WINEPREFIX"/*.reg >&2
  fail "the registry keeps values of the program"
fi
echo "check-windows-installer: installed, started, uninstalled; nothing left"
