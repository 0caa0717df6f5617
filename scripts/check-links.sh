#!/usr/bin/env bash
# Each fuzz target links only what the reader it fuzzes needs: no desktop library (QtDBus,
# xcb, GIO, QtNetwork) and no widgets; the main program names neither GIO nor QtNetwork. Reads the libraries each program names itself
# (ldd would also list what Qt's own libraries pull in).
set -euo pipefail
build="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
forbidden='libQt6DBus|libQt6Network|libQt6Widgets|libxcb|libgio|libglib'
faults=0
for program in "$build"/bin/fuzz_*; do
  [ -x "$program" ] || continue
  needed="$(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')"
  if echo "$needed" | grep -Eq "$forbidden"; then
    echo "$(basename "$program") links $(echo "$needed" | grep -E "$forbidden" | tr '\n' ' ')" >&2
    faults=1
  fi
done
# The main window starts without the libraries only a desktop back end or a later command
# needs: GIO comes with the GSettings module when first used, and no network library at all.
if [ -x "$build/bin/pictora" ]; then
  needed="$(readelf -d "$build/bin/pictora" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')"
  if echo "$needed" | grep -Eq 'libQt6Network|libgio|libgobject'; then
    echo "pictora links $(echo "$needed" | grep -E 'libQt6Network|libgio|libgobject' | tr '\n' ' ')" >&2
    faults=1
  fi
fi
[ "$faults" = 0 ] && echo "links: every fuzz target links only its reader's libraries; pictora starts without GIO and QtNetwork"
exit "$faults"
