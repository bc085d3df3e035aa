#!/bin/sh
# A real text document printed by `vqprint print` beside Ghostscript's PCL devices and beside
# MuPDF interpreting the document alone, all in one run: Debian's 36-page libtasn1 manual by
# default. vqprint prints it as a colour vector job and as a monochrome job at the default
# job's 600 dpi; Ghostscript as colour PCL 5 (cljet5, at its own 300 dpi), monochrome PCL 5
# (ljet4 at 600 dpi) and PCL XL colour (pxlcolor at 600 dpi); MuPDF interprets every page
# alone with `mutool trace` (its trace device: no pixels made, nothing printed). Each figure
# is the best of RUNS runs (3); the ratios set each against the vqprint job and MuPDF.
#   bench/document-text.sh [BUILD_DIR] [DOCUMENT.pdf]
set -eu

build=${1:-build}
pdf=${2:-/usr/share/doc/libtasn1-doc/libtasn1.pdf}
runs=${RUNS:-3}
vqprint=$build/vqprint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$vqprint" ] || { echo "no $vqprint: run make first" >&2; exit 1; }
[ -f "$pdf" ] || { echo "no $pdf (apt-get install libtasn1-doc)" >&2; exit 1; }
command -v gs >/dev/null || { echo "gs is missing (apt-get install ghostscript)" >&2; exit 1; }
command -v mutool >/dev/null || { echo "mutool is missing (apt-get install mupdf-tools)" >&2; exit 1; }

now() { date +%s.%N; }
best() { # command...: the shortest of $runs runs, in seconds
  shortest=""
  i=0
  while [ $i -lt "$runs" ]; do
    start=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(now)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$shortest" ] || [ "$(echo "$t < $shortest" | bc -l)" = 1 ]; then shortest=$t; fi
    i=$((i + 1))
  done
  echo "$shortest"
}

echo '{"devmode": {"public": {"dmColor": 1}}}' >"$work/mono.json"
echo '{}' >"$work/colour.json"

t_mupdf=$(best mutool trace "$pdf")
printf '%s: MuPDF alone (mutool trace) %.3f s\n' "$(basename "$pdf")" "$t_mupdf"
printf '%-9s %-22s %9s %10s %11s %11s\n' job tool seconds bytes "t/vqprint" "t/MuPDF"
for mode in colour mono; do
  t_vq=$(best "$vqprint" print "$pdf" --job "$work/$mode.json" -o "$work/$mode.prn" --quiet)
  b_vq=$(wc -c <"$work/$mode.prn")
  printf '%-9s %-22s %9.3f %10d %11.2f %11.2f\n' "$mode" vqprint "$t_vq" "$b_vq" 1 \
    "$(echo "$t_vq / $t_mupdf" | bc -l)"
  if [ $mode = colour ]; then
    devices="cljet5:-r300 pxlcolor:-r600"
  else
    devices="ljet4:-r600"
  fi
  for spec in $devices; do
    device=${spec%%:*}
    resolution=${spec#*:}
    out=$work/$device.prn
    t=$(best gs -q -dBATCH -dNOPAUSE -dSAFER "$resolution" -sDEVICE="$device" -sOutputFile="$out" "$pdf")
    b=$(wc -c <"$out")
      printf '%-9s %-22s %9.3f %10d %11.2f %11.2f\n' "$mode" "gs $device $resolution" "$t" "$b" \
      "$(echo "$t / $t_vq" | bc -l)" "$(echo "$t / $t_mupdf" | bc -l)"
  done
done
