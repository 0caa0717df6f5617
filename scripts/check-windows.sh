#!/usr/bin/env bash
# Compile-checks the Windows code paths with the MinGW-w64 cross compiler against Qt's headers:
# every Win32*.cpp and every source with a Q_OS_WIN branch. Nothing is linked; Qt for
# Windows is not packaged here, and the Linux headers choose their Windows parts from the
# compiler's own macros.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null; then
  echo "check-windows: $compiler is not installed (g++-mingw-w64-x86-64-posix); skipped"
  exit 0
fi
qt="$(dirname "$(dirname "$(find /usr/include -path '*/qt6/QtCore/qglobal.h' -print -quit)")")"
includes=(-I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtWidgets" -I"$qt/QtNetwork")
includes+=(-I"$root/src")

cd "$root"
mapfile -t files < <( (find src -name 'Win32*.cpp'; grep -rl --include='*.cpp' 'Q_OS_WIN' src) | sort -u)
failed=0
for file in "${files[@]}"; do
  if ! "$compiler" -std=c++20 -fsyntax-only -Wno-attributes -DUNICODE -D_UNICODE -DWIN32 \
      -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -Wshadow -Werror=shadow "${includes[@]}" "$file"; then
    echo "check-windows: $file does not compile for Windows" >&2
    failed=1
  fi
done
echo "check-windows: ${#files[@]} files checked"
exit $failed
