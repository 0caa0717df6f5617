#!/usr/bin/env bash
# Makes the seed corpora of the further kinds' fuzz targets (fuzz/corpus/{png,webp,heif,jxl})
# with the formats' own encoders: small pictures, opaque and with alpha, lossy and lossless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def png(path, width, height, colour_type, channels, interlace=0):
    rows = b''.join(b'\0' + bytes((x * 37 + y * 11 + c * 5) & 255 for x in range(width)
                                  for c in range(channels)) for y in range(height))
    ihdr = struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, interlace)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(rows))
                  + chunk(b'IEND', b''))
png(sys.argv[1] + '/rgb.png', 9, 7, 2, 3)
png(sys.argv[1] + '/rgba.png', 8, 8, 6, 4)
png(sys.argv[1] + '/grey.png', 5, 3, 0, 1)
PY
mkdir -p "$root"/fuzz/corpus/{png,webp,heif,jxl}
cp "$work"/*.png "$root/fuzz/corpus/png/"
cwebp -quiet -q 50 "$work/rgb.png" -o "$root/fuzz/corpus/webp/lossy.webp"
cwebp -quiet -lossless "$work/rgba.png" -o "$root/fuzz/corpus/webp/lossless-alpha.webp"
cwebp -quiet -q 50 "$work/rgba.png" -o "$root/fuzz/corpus/webp/lossy-alpha.webp"
heif-enc -q 30 "$work/rgb.png" -o "$root/fuzz/corpus/heif/rgb.heic" >/dev/null
heif-enc -A -q 30 "$work/rgba.png" -o "$root/fuzz/corpus/heif/rgba.avif" >/dev/null
cjxl --quiet -d 0 "$work/rgba.png" "$root/fuzz/corpus/jxl/lossless-alpha.jxl"
cjxl --quiet -d 2 "$work/rgb.png" "$root/fuzz/corpus/jxl/lossy.jxl"
