# What the document benchmarks share, read by them with `.`: the arguments
# [BUILD_DIR] [DOCUMENT.pdf] (Debian's 36-page libtasn1 manual by default), RUNS (3), a work
# folder removed on exit holding the colour and monochrome job files, the tools they need, and
# `best` and `seconds`, which run a command RUNS times.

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
command -v python3 >/dev/null || { echo "python3 is missing" >&2; exit 1; }

echo '{"devmode": {"public": {"dmColor": 1}}}' >"$work/mono.json"
echo '{}' >"$work/colour.json"

# The best of $runs runs of a command: "seconds kilobytes", the shortest wall time and the
# smallest peak resident set of its process tree.
best() {
  python3 - "$runs" "$@" <<'PY'
import os, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
best_t, best_m = None, None
for _ in range(runs):
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.monotonic() - start
    if status != 0:
        sys.exit("failed: " + " ".join(command))
    best_t = elapsed if best_t is None else min(best_t, elapsed)
    best_m = usage.ru_maxrss if best_m is None else min(best_m, usage.ru_maxrss)
print("%.3f %d" % (best_t, best_m))
PY
}

# The shortest time of `best` alone.
seconds() {
  result=$(best "$@") || exit 1
  echo "${result%% *}"
}

ratio() { echo "$1 / $2" | bc -l; }
