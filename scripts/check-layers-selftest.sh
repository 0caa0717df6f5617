#!/usr/bin/env bash
# The layer check must fail on each kind of wrong include, and on a feature folder reaching a
# window through its global: each case puts one into a scratch copy of the sources and
# expects the check to name it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cases=(
  'platform/Paths.cpp|#include "imaging/Pictures.h"'
  'imaging/BmpCodec.cpp|#include "desktop/Screen.h"'
  'desktop/Screen.cpp|#include "widgets/Gauge.h"'
  'widgets/Gauge.cpp|#include "list/PictureList.h"'
  'widgets/Gauge.cpp|#include "app/Unit2.h"'
  'viewing/Composition.cpp|#include "widgets/ImageBox.h"'
  'list/PictureList.cpp|#include "app/Unit2.h"'
  'imaging/BitmapPicture.cpp|#include <QWidget>'
  'tools/FileTools.cpp|#include "FileTools.h"'
  'tools/FileToolCommands.cpp|#include "app/Unit2.h"'
  'viewing/ViewingCommands.h|#include "app/AppWindows.h"'
  'companion/Pict4.cpp|#include "app/Unit2.h"'
  'list/Unit6.cpp|void Refresh() { Form1->update(); }'
  'options/Unit4.cpp|bool Busy() { return Form5->isVisible(); }'
  'viewing/PreviewCommands.cpp|void Close() { Form2->hide(); }'
)
python3 "$root/scripts/check-layers.py" > /dev/null
for case in "${cases[@]}"; do
  file="${case%%|*}"
  line="${case#*|}"
  rm -rf "$scratch/src"
  cp -r "$root/src" "$scratch/src"
  printf '%s\n' "$line" >> "$scratch/src/$file"
  if python3 "$root/scripts/check-layers.py" --src "$scratch/src" > "$scratch/out"; then
    echo "check-layers passed a wrong include: $file: $line" >&2
    exit 1
  fi
  grep -q "^$file:" "$scratch/out" || { echo "check-layers did not name $file" >&2; cat "$scratch/out" >&2; exit 1; }
done
echo "check-layers: ${#cases[@]} wrong includes and window globals caught"
