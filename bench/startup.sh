#!/usr/bin/env bash
# Start-up time of the GUI program: from process start to the first paint of
# the main window, under Xvfb, in demo mode (simulated drive, shipped
# Define.cfg). Runs it RUNS times (default 15) and prints each figure, the
# median and the worst. Usage: bench/startup.sh [path/to/kelvara]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/src/ui/kelvara}
runs=${RUNS:-15}

if [ -z "${KELVARA_BENCH_INNER:-}" ]; then
    [ -x "$exe" ] || { echo "startup.sh: $exe not built (ninja -C build kelvara)" >&2; exit 1; }
    export KELVARA_BENCH_INNER=1
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Language"
cp "$(dirname "$exe")/Language/Define.cfg" "$work/Language/" 2>/dev/null ||
    echo "startup.sh: no Define.cfg next to $exe; timing without a configuration" >&2
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

# One unmeasured run so the files are in the page cache, like a second start.
"$exe" --demo --exe-dir "$work" --exit-when-shown >/dev/null 2>&1 || true

figures=()
for ((i = 1; i <= runs; i++)); do
    start=${EPOCHREALTIME/./}  # microseconds, without starting a process
    out=$("$exe" --demo --exe-dir "$work" --exit-when-shown 2>/dev/null)
    shown_ns=$(sed -n 's/^shown_ns //p' <<<"$out")
    [ -n "$shown_ns" ] || { echo "startup.sh: run $i printed no time" >&2; exit 1; }
    ms=$(( (shown_ns / 1000 - start) / 1000 ))
    figures+=("$ms")
    echo "run $i: ${ms} ms"
done
sorted=($(printf '%s\n' "${figures[@]}" | sort -n))
echo "median: ${sorted[$((runs / 2))]} ms   worst: ${sorted[$((runs - 1))]} ms   (goal < 500 ms)"
