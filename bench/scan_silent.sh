#!/usr/bin/env bash
# Worst case of kelvaractl scan: a line where nothing ever answers, all six
# baud rates and stations 1..50. The simulated drive is fixed to a rate the
# scan never tries, so every probe goes unanswered. Runs it RUNS times
# (default 1) and prints each figure. Usage: bench/scan_silent.sh [kelvaractl]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/src/cli/kelvaractl}
runs=${RUNS:-1}
[ -x "$exe" ] || { echo "scan_silent.sh: $exe not built" >&2; exit 1; }

work=$(mktemp -d)
mkfifo "$work/control"
"$exe" simulate --cfg data/Language/Define.cfg --baud 230400 --station 50 \
    <"$work/control" >"$work/sim.out" 2>&1 &
sim=$!
exec 3>"$work/control"  # keeps the drive's control input open
trap 'kill "$sim" 2>/dev/null; exec 3>&-; rm -rf "$work"' EXIT
for _ in $(seq 50); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
done
device=$(head -1 "$work/sim.out")

for ((i = 1; i <= runs; i++)); do
    start=${EPOCHREALTIME/./}
    "$exe" scan --device "$device" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/./}
    echo "run $i: $(((end - start) / 1000)) ms"
done
