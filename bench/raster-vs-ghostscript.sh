#!/bin/sh
# One A4 page at 600 dpi in 24-bit colour (4960 x 7016, photographic content) printed three
# ways: Ghostscript's PCL 5 colour and monochrome laser-printer devices, and vqprint playing a
# job with one CopyBits of the same picture. Prints the time and output size of each, and
# their ratios to vqprint's, side by side.
# Usage: bench/raster-vs-ghostscript.sh [build-dir]
set -eu
BUILD=${1:-build}
VQPRINT=$BUILD/vqprint
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
w, h = 4960, 7016
rows = []
for y in range(h):
    row = bytearray(w * 3)
    for x in range(w):
        row[3 * x] = (x // 7 + y // 5) & 0xFF
        row[3 * x + 1] = (x // 3 + 40) & 0xFF
        row[3 * x + 2] = (y // 9 + 80) & 0xFF
    rows.append(bytes(row))
with open(f"{work}/page.ppm", "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for row in rows:
        f.write(row)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
raw = b"".join(b"\0" + row for row in rows)
with open(f"{work}/page.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
with open(f"{work}/page.json", "w") as f:
    f.write('{"devmode": {"public": {"dmPrintQuality": 600, "dmYResolution": 600}},'
            ' "pages": [{"calls": [{"call": "CopyBits", "target": [0, 0, %d, %d],'
            ' "source": {"file": "page.png"}, "translate": "auto"}]}]}' % (w, h))
PY

VIEWPBM=$(ls /usr/share/ghostscript/*/lib/viewpbm.ps | head -n 1)
# Seconds and bytes of one command writing $2.
measure() {
  start=$(date +%s.%N)
  sh -c "$1" >/dev/null 2>&1 || echo "failed: $1" >&2
  end=$(date +%s.%N)
  size=$(stat -c %s "$2" 2>/dev/null || echo 0)
  echo "$(echo "$end - $start" | bc) $size"
}

set -- \
  "gs pcl colour (cljet5c)" "gs -q -dNOPAUSE -dBATCH -dSAFER -r600 -sDEVICE=cljet5c -sOutputFile=$WORK/gs-colour.prn $VIEWPBM -c '($WORK/page.ppm) viewpbm'" "$WORK/gs-colour.prn" \
  "gs pcl mono (ljet4)" "gs -q -dNOPAUSE -dBATCH -dSAFER -r600 -sDEVICE=ljet4 -sOutputFile=$WORK/gs-mono.prn $VIEWPBM -c '($WORK/page.ppm) viewpbm'" "$WORK/gs-mono.prn" \
  "vqprint" "$VQPRINT run $WORK/page.json -o $WORK/vq.prn" "$WORK/vq.prn"

vq=$(measure "$VQPRINT run $WORK/page.json -o $WORK/vq.prn" "$WORK/vq.prn")
vqTime=${vq% *}
vqSize=${vq#* }
printf '%-26s %10s %14s %12s %12s\n' "device" "seconds" "bytes" "time/vq" "size/vq"
while [ $# -ge 3 ]; do
  result=$(measure "$2" "$3")
  t=${result% *}
  s=${result#* }
  printf '%-26s %10.2f %14s %12.2f %12.2f\n' "$1" "$t" "$s" \
    "$(echo "$t / ($vqTime + 0.000001)" | bc -l)" "$(echo "$s / ($vqSize + 1)" | bc -l)"
  shift 3
done
