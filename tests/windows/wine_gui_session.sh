#!/usr/bin/env bash
# The window under Wine, used as a person would use it: kelvara.exe from the
# folder a user unzips, on a virtual display, with Wine's COM1 linked to the
# simulated drive of the Linux build. It connects, shows inputs that follow the
# drive, writes a parameter typed into the grid, stores it on the way out and
# ends with system.ini written; kelvaractl.exe from the same folder then reads
# the parameter back from the drive. A screenshot of each step stays in WORK_DIR.
#   wine_gui_session.sh WINDOWS_FOLDER LINUX_KELVARACTL WORK_DIR
# WINEPREFIX names the Wine prefix (see wine_session.sh).
#
# Clicks go to places in the window as it is laid out on a 1600x1000 screen;
# every step waits for what it should change on the screen or the drive, so a
# click that misses fails that step, and its screenshot shows what was there.
set -euo pipefail
folder=$1
linux_ctl=$2
work=$3
: "${WINEPREFIX:?}"
export WINEPREFIX WINEDEBUG=-all
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
for tool in Xvfb xdotool import; do
    command -v $tool >/dev/null || { echo "FAIL $tool is missing (scripts/bootstrap)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp -r "$folder" app
com="$WINEPREFIX/dosdevices/com1"

xvfb_pid= sim_pid= gui_pid=
cleanup() {
    [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null || true
    exec 3>&- || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$com"
}
trap cleanup EXIT
fail() {
    echo "FAIL $*"
    import -window root "failed.png" 2>/dev/null || true
    echo "what the screen showed: $work/failed.png"
    exit 1
}

# Waits up to a minute for a condition (a command).
wait_for() {
    local what=$1 end=$((SECONDS + 60))
    shift
    until "$@"; do
        [ $SECONDS -lt $end ] || fail "$what"
        sleep 0.1
    done
}

Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp 4>display.txt 2>xvfb.err &
xvfb_pid=$!
wait_for "no virtual display (xvfb.err)" test -s display.txt
export DISPLAY=":$(head -n1 display.txt)"

# The drive runs until its stdin closes: a FIFO held open by this script. It
# answers each control line on its stdout.
mkfifo control
"$linux_ctl" simulate --cfg app/Language/Define.cfg --link "$PWD/drive" \
    <control >sim.out 2>sim.err &
sim_pid=$!
exec 3>control
wait_for "the simulated drive did not start ($(cat sim.err))" test -L drive
more_lines_than() { [ "$(wc -l <sim.out)" -gt "$1" ]; }
ask() {
    local count
    count=$(wc -l <sim.out)
    echo "$*" >&3
    wait_for "the drive did not answer '$*'" more_lines_than "$count"
    tail -n1 sim.out
}

# Wine names COM1 from its registry whenever it starts a prefix anew; the link
# serves the session that is already up.
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$PWD/drive" /f \
    </dev/null >/dev/null 2>&1
ln -sfn "$PWD/drive" "$com"

stiffness_reg=7  # P0-07, 0..31
old=$(ask get $stiffness_reg)
new=$((old == 15 ? 16 : 15))

"$wine" app/kelvara.exe </dev/null >kelvara.out 2>&1 &
gui_pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Kelvara' | head -n1) ||
    fail "no window of kelvara.exe ($(cat kelvara.out))"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X wy=$Y

click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click ${3:+--repeat $3} 1; }
# A region of the window as raw pixels, for comparing: WIDTH HEIGHT LEFT TOP.
region() { import -window root -crop "$1x$2+$((wx + $3))+$((wy + $4))" rgb:- 2>/dev/null | md5sum; }
shot() { import -window root "$1.png"; }
changes() { [ "$(region "$@")" != "$before" ]; }
settled() {
    local a
    a=$(region "$@")
    sleep 1
    [ "$(region "$@")" = "$a" ]
}

# The window draws its whole face once it has started.
many_colours() { [ "$(import -window root -crop "900x600+$wx+$wy" -format %k info:)" -gt 20 ]; }
wait_for "the window was not drawn" many_colours
shot 01-started

# 【通讯连接】's button with the default selections: COM1, station 1.
click 548 439
# 【状态监控】: the inputs row follows the drive's inputs.
click 141 31
inputs=(900 30 140 452)
for i in 0 1 2 3 4 5 6 7 8; do ask input $i 0 >/dev/null; done
wait_for "the status page did not settle" settled "${inputs[@]}"
shot 02-status-inputs-off
before=$(region "${inputs[@]}")
for i in 0 1 2 3 4 5 6 7 8; do ask input $i 1 >/dev/null; done
wait_for "the status page's inputs did not follow the drive" changes "${inputs[@]}"
wait_for "the status page did not settle" settled "${inputs[@]}"
shot 03-status-inputs-on

# 【参数设置】: P0-07 in the P0 grid's drive column, typed over and entered.
click 234 31
wait_for "the parameter page did not settle" settled 600 380 30 210
click 480 477 2
xdotool type --delay 100 "$new"
xdotool key Return
reached() { [ "$(ask get $stiffness_reg)" = "$new" ]; }
wait_for "P0-07 = $new typed in the grid did not reach the drive" reached
shot 04-parameter-written

# 文件 -> 退出 from the keyboard once the menu is open; the parameter is not
# stored yet, so the window asks, and 是 stores it before the exit.
before=$(region 120 80 0 10)
click 18 9
wait_for "the 文件 menu did not open" changes 120 80 0 10
before=$(region 400 200 300 250)
xdotool key Up Return
wait_for "no question about the unstored parameter" changes 400 200 300 250
shot 05-exit-question
xdotool key y
ended() { ! kill -0 "$gui_pid" 2>/dev/null; }
wait_for "kelvara.exe did not end after 是" ended
status=0
wait "$gui_pid" || status=$?
gui_pid=
[ "$status" -eq 0 ] || fail "kelvara.exe ended with status $status ($(cat kelvara.out))"
[ -s app/system.ini ] || fail "kelvara.exe left no system.ini"

"$wine" app/kelvaractl.exe --port COM1 params get P0-07 </dev/null >readback.txt 2>readback.err ||
    fail "kelvaractl.exe params get P0-07: $(cat readback.err)"
read_value=$(tr -d '\r' <readback.txt | cut -f3)
[ "$read_value" = "$new" ] || fail "kelvaractl.exe read P0-07 = '$read_value', the window wrote $new"
echo "ok   window session: connected, inputs followed the drive, P0-07 $old -> $new read back, system.ini written"
