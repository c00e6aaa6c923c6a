#!/usr/bin/env bash
# kelvaractl.exe under Wine against the simulated drive of the Linux build:
# Wine's COM7 is a link to the drive's pseudo-terminal. Registers are read and
# written, the parameters backed up, and every answer and the backup file must
# equal what the Linux kelvaractl gets from the same drive.
#   wine_e2e.sh WINDOWS_KELVARACTL LINUX_KELVARACTL DEFINE_CFG WORK_DIR
# WINEPREFIX names the Wine prefix (see wine_session.sh).
set -euo pipefail
win_ctl=$1
linux_ctl=$2
cfg=$3
work=$4
: "${WINEPREFIX:?}"
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../cmake/wine-run"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
com="$WINEPREFIX/dosdevices/com7"
rm -f "$com"

# The drive runs until its stdin closes: a FIFO held open by this script.
mkfifo control
"$linux_ctl" simulate --cfg "$cfg" --link "$com" <control >sim.out 2>sim.err &
sim_pid=$!
exec 3>control
cleanup() {
    exec 3>&- || true
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    rm -f "$com"
}
trap cleanup EXIT

for _ in $(seq 100); do
    [ -s sim.out ] && [ -L "$com" ] && break
    sleep 0.1
done
pts=$(head -n 1 sim.out)
[ -L "$com" ] || { echo "the simulated drive did not start:"; cat sim.err; exit 1; }

fail=0
# Runs the same command on both builds; their output (Windows ends lines
# with \r\n) and exit status must agree.
both() {
    local name=$1
    shift
    local fields=${FIELDS:-1-}
    local win_status=0 linux_status=0
    "$wine_run" "$win_ctl" --port COM7 "$@" >"$name.win" 2>"$name.win.err" </dev/null ||
        win_status=$?
    "$linux_ctl" --device "$pts" "$@" >"$name.linux" 2>"$name.linux.err" </dev/null ||
        linux_status=$?
    tr -d '\r' <"$name.win" | cut -d' ' -f"$fields" >"$name.win.txt"
    cut -d' ' -f"$fields" <"$name.linux" >"$name.linux.txt"
    if [ "$win_status" != "$linux_status" ] || ! cmp -s "$name.win.txt" "$name.linux.txt"; then
        echo "FAIL $name: Windows exit $win_status, Linux exit $linux_status"
        diff "$name.win.txt" "$name.linux.txt" | head -20 || true
        cat "$name.win.err"
        fail=1
    else
        echo "ok   $name"
    fi
}

both read-params read 100 20
both write-param write 101 300
both read-back read 101 1
grep -qx "101 300" read-back.linux || { echo "FAIL the write did not reach the drive"; fail=1; }
# The simulated drive walks its inputs on its own: only the addresses and the
# count of values can agree between two reads.
FIELDS=1 both read-inputs read-inputs 0 16
# Its coils walk too, unless set: fixed here, so both builds must read the
# same values. Each command is answered on the drive's stdout once applied.
for i in 0 1 2 3 4 5 6 7; do
    echo "coil $i $((i % 3 == 0))" >&3
done
for _ in $(seq 100); do
    [ "$(grep -cx ok sim.out)" -ge 8 ] && break
    sleep 0.1
done
[ "$(grep -cx ok sim.out)" -ge 8 ] || { echo "FAIL the drive did not take the coils"; fail=1; }
both read-coils read-coils 0 8
grep -qx "3 1" read-coils.linux || { echo "FAIL the coils read are not the ones set"; fail=1; }

# Backups: the Windows one first, so a value changed by either side shows.
"$wine_run" "$win_ctl" --port COM7 params backup win.dat --cfg "$cfg" </dev/null ||
    { echo "FAIL params backup under Wine"; fail=1; }
"$linux_ctl" --device "$pts" params backup linux.dat --cfg "$cfg" </dev/null ||
    { echo "FAIL params backup on Linux"; fail=1; }
if cmp win.dat linux.dat; then
    echo "ok   params backup ($(stat -c %s win.dat) bytes, equal)"
else
    fail=1
fi
exit $fail
