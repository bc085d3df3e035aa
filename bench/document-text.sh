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

. "$(dirname "$0")/document-common.sh"

t_mupdf=$(seconds mutool trace "$pdf")
printf '%s: MuPDF alone (mutool trace) %.3f s\n' "$(basename "$pdf")" "$t_mupdf"
printf '%-9s %-22s %9s %10s %11s %11s\n' job tool seconds bytes "t/vqprint" "t/MuPDF"
for mode in colour mono; do
  t_vq=$(seconds "$vqprint" print "$pdf" --job "$work/$mode.json" -o "$work/$mode.prn" --quiet)
  b_vq=$(wc -c <"$work/$mode.prn")
  printf '%-9s %-22s %9.3f %10d %11.2f %11.2f\n' "$mode" vqprint "$t_vq" "$b_vq" 1 \
    "$(ratio "$t_vq" "$t_mupdf")"
  if [ $mode = colour ]; then
    devices="cljet5:-r300 pxlcolor:-r600"
  else
    devices="ljet4:-r600"
  fi
  for spec in $devices; do
    device=${spec%%:*}
    resolution=${spec#*:}
    out=$work/$device.prn
    t=$(seconds gs -q -dBATCH -dNOPAUSE -dSAFER "$resolution" -sDEVICE="$device" \
      -sOutputFile="$out" "$pdf")
    b=$(wc -c <"$out")
    printf '%-9s %-22s %9.3f %10d %11.2f %11.2f\n' "$mode" "gs $device $resolution" "$t" "$b" \
      "$(ratio "$t" "$t_vq")" "$(ratio "$t" "$t_mupdf")"
  done
done
