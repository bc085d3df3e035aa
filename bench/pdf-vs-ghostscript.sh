#!/bin/sh
# Time and output size of `vqprint print` beside Ghostscript's PCL 5 colour (pxlcolor is PCL
# XL, so ljet4 and cljet5 are the PCL 5 devices) and monochrome laser-printer devices, for a
# text page, a vector drawing and a photo page generated here (vqprint at the default job's
# 600 dpi printer, as a colour vector job and as a monochrome job). Each figure is from one run;
# the ratios compare runs of that same pass.
#   bench/pdf-vs-ghostscript.sh [BUILD_DIR]
set -eu

build=${1:-build}
vqprint=$build/vqprint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$vqprint" ] || { echo "no $vqprint: run make first" >&2; exit 1; }
command -v gs >/dev/null || { echo "gs is missing (apt-get install ghostscript)" >&2; exit 1; }

# A one-page PDF from a content stream and its resources, with a correct cross-reference table.
write_pdf() { # file resources content [extra object]
  python3 - "$@" <<'PY'
import sys
path, resources, content = sys.argv[1], sys.argv[2], sys.argv[3]
extra = [open(p, 'rb').read() for p in sys.argv[4:]]
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " +
        resources.encode() + b" /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content.encode() + b"\nendstream"] + extra
out = bytearray(b"%PDF-1.7\n")
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(path, 'wb').write(out)
PY
}

# A text page: 50 lines in a standard font.
text="BT /F 10 Tf 12 TL 50 750 Td"
i=0
while [ $i -lt 50 ]; do
  text="$text (Line $i: the quick brown fox jumps over the lazy dog, again and again.) '"
  i=$((i + 1))
done
write_pdf "$work/text.pdf" "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>" "$text ET"

# A vector drawing: 400 coloured, stroked and filled curves.
drawing=""
i=0
while [ $i -lt 400 ]; do
  x=$((i % 20 * 28 + 30)); y=$((i / 20 * 36 + 40))
  drawing="$drawing $((i % 7)).0 0.$((i % 9)) 0.5 rg 0.$((i % 5)) 0 0 RG 1.5 w $x $y m $((x + 20)) $((y + 30)) $((x + 5)) $((y + 10)) $((x + 25)) $y c h B"
  i=$((i + 1))
done
write_pdf "$work/drawing.pdf" "<< >>" "$drawing"

# A photo page: a 600 x 400 RGB image of smooth colour ramps over most of the page.
python3 - "$work/photo.obj" <<'PY'
import sys, zlib
w, h = 600, 400
rows = bytearray()
for y in range(h):
    for x in range(w):
        rows += bytes(((x * 255) // w, (y * 255) // h, ((x + y) * 255) // (w + h)))
data = zlib.compress(bytes(rows))
open(sys.argv[1], 'wb').write(b"<< /Type /XObject /Subtype /Image /Width 600 /Height 400 "
    b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n"
    % len(data) + data + b"\nendstream")
PY
write_pdf "$work/photo.pdf" "<< /XObject << /Im 5 0 R >> >>" "q 540 0 0 360 36 400 cm /Im Do Q" "$work/photo.obj"

now() { date +%s.%N; }
measure() { # name command...
  name=$1; shift
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; return 1; }
  end=$(now)
  echo "$end - $start" | bc -l
}

# A monochrome job: the default printer with the devmode asking for black and white, which the
# host draws and sends as raster.
echo '{"devmode": {"public": {"dmColor": 1}}}' >"$work/mono.json"
echo '{}' >"$work/colour.json"

# Each job beside Ghostscript's device of the same kind: cljet5 for colour (it prints at its
# own 300 dpi only), ljet4 for monochrome at vqprint's 600 dpi.
printf '%-8s %-7s %-10s %10s %10s %10s %10s\n' document job tool seconds bytes "t/vqprint" "b/vqprint"
for doc in text drawing photo; do
  pdf=$work/$doc.pdf
  for mode in colour mono; do
    t_vq=$(measure vqprint "$vqprint" print "$pdf" --job "$work/$mode.json" -o "$work/$doc.$mode.prn" --quiet)
    b_vq=$(wc -c <"$work/$doc.$mode.prn")
    printf '%-8s %-7s %-10s %10.3f %10d %10s %10s\n' "$doc" $mode vqprint "$t_vq" "$b_vq" 1.00 1.00
    device=ljet4
    resolution=-r600
    if [ $mode = colour ]; then device=cljet5; resolution=-r300; fi
    out=$work/$doc.$device.prn
    t=$(measure "gs $device" gs -q -dBATCH -dNOPAUSE -dSAFER $resolution -sDEVICE=$device -sOutputFile="$out" "$pdf")
    b=$(wc -c <"$out")
    printf '%-8s %-7s %-10s %10.3f %10d %10.2f %10.2f\n' "$doc" $mode "gs $device" "$t" "$b" \
      "$(echo "$t / $t_vq" | bc -l)" "$(echo "$b / $b_vq" | bc -l)"
  done
done
