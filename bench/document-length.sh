#!/bin/sh
# Time and peak memory of `vqprint print` on a real document and on the same document ten times
# over, beside Ghostscript's monochrome (ljet4, 600 dpi) and colour (cljet5, 300 dpi) PCL 5
# devices on the same files, all measured in this one run: Debian's 36-page libtasn1 manual by
# default, and the 360 pages `mutool merge` makes of ten copies. vqprint prints each as a colour
# vector job and as a monochrome job at the default job's 600 dpi. Each figure is the best of
# RUNS runs (3): the shortest time, and the peak resident memory of that tool on that file.
# Printed ratios: the 360-page figures over the 36-page ones (a job that grows in time no faster
# than its pages and in memory not at all reads about 10 and 1), and each Ghostscript device's
# time over vqprint's on the same file.
#   bench/document-length.sh [BUILD_DIR] [DOCUMENT.pdf]
set -eu

. "$(dirname "$0")/document-common.sh"

short=$work/short.pdf
long=$work/long.pdf
cp "$pdf" "$short"
mutool merge -o "$long" "$pdf" "$pdf" "$pdf" "$pdf" "$pdf" "$pdf" "$pdf" "$pdf" "$pdf" "$pdf"
printf '%-7s %-18s %8s %8s %8s %8s %9s %9s\n' job tool "36 s" "360 s" "36 MB" "360 MB" \
  "t360/t36" "m360/m36"
for mode in colour mono; do
  set -- $(best "$vqprint" print "$short" --job "$work/$mode.json" -o "$work/short.prn" --quiet)
  vq_ts=$1 vq_ms=$2
  set -- $(best "$vqprint" print "$long" --job "$work/$mode.json" -o "$work/long.prn" --quiet)
  vq_tl=$1 vq_ml=$2
  printf '%-7s %-18s %8.3f %8.3f %8.1f %8.1f %9.2f %9.2f\n' "$mode" vqprint "$vq_ts" "$vq_tl" \
    "$(ratio "$vq_ms" 1024)" "$(ratio "$vq_ml" 1024)" "$(ratio "$vq_tl" "$vq_ts")" \
    "$(ratio "$vq_ml" "$vq_ms")"
  if [ $mode = colour ]; then spec="cljet5:-r300"; else spec="ljet4:-r600"; fi
  device=${spec%%:*}
  resolution=${spec#*:}
  for file in short long; do
    set -- $(best gs -q -dBATCH -dNOPAUSE -dSAFER "$resolution" -sDEVICE="$device" \
      -sOutputFile="$work/gs.prn" "$work/$file.pdf")
    eval "gs_t$file=\$1 gs_m$file=\$2"
  done
  printf '%-7s %-18s %8.3f %8.3f %8.1f %8.1f %9.2f %9.2f\n' "$mode" "gs $device $resolution" \
    "$gs_tshort" "$gs_tlong" "$(ratio "$gs_mshort" 1024)" "$(ratio "$gs_mlong" 1024)" \
    "$(ratio "$gs_tlong" "$gs_tshort")" "$(ratio "$gs_mlong" "$gs_mshort")"
  printf '%-7s %-18s %8.2f %8.2f   (Ghostscript time / vqprint time)\n' "$mode" \
    "gs/vqprint" "$(ratio "$gs_tshort" "$vq_ts")" "$(ratio "$gs_tlong" "$vq_tl")"
done
