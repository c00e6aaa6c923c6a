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
# The window runs maximised on a Wine desktop of 1600x1000, as on Windows, and
# clicks go to places on that screen; every step waits for what it should
# change on the screen or the drive, so a click that misses fails that step,
# and its screenshot shows what was there.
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

# A console program would open a console beside the window when started
# from Explorer.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
    case "$("$objdump" -p app/kelvara.exe)" in
    *"(Windows GUI)"*) ;;
    *) echo "FAIL kelvara.exe is not a window program"; exit 1 ;;
    esac
fi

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

# A Wine server started for earlier programs without a display (or for a
# display that is gone) would put the window's desktop nowhere: this session
# has a server of its own, started by its first program with this display.
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$server" -k </dev/null >/dev/null 2>&1 || true
"$server" -w </dev/null >/dev/null 2>&1 || true
# Wine names COM1 from its registry whenever its server starts (this entry
# starts it); the link serves the server now running.
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$PWD/drive" /f \
    </dev/null >/dev/null 2>&1
ln -sfn "$PWD/drive" "$com"
# Without a desktop of Wine's own the bare X server has no one to maximise a
# window; Wine's desktop does it as Windows would.
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f \
    </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1600x1000 /f \
    </dev/null >/dev/null 2>&1

stiffness_reg=7  # P0-07, 0..31
old=$(ask get $stiffness_reg)
new=$((old == 15 ? 16 : 15))

"$wine" app/kelvara.exe </dev/null >kelvara.out 2>&1 &
gui_pid=$!

click() { xdotool mousemove "$1" "$2" click ${3:+--repeat $3} 1; }
# A region of the screen as raw pixels, for comparing: WIDTH HEIGHT LEFT TOP.
region() { import -window root -crop "$1x$2+$3+$4" rgb:- 2>/dev/null | md5sum; }
shot() { import -window root "$1.png"; }
changes() { [ "$(region "$@")" != "$before" ]; }
settled() {
    local a
    a=$(region "$@")
    sleep 1
    [ "$(region "$@")" = "$a" ]
}

# Wine's desktop is one colour until the window has drawn its face on it.
running() { kill -0 "$gui_pid" 2>/dev/null || fail "kelvara.exe ended ($(cat kelvara.out))"; }
drawn() { running && [ "$(import -window root -crop 900x600+0+0 -format %k info:)" -gt 20 ]; }
wait_for "the window was not drawn" drawn
wait_for "the window did not settle" settled 1600 900 0 0
shot 01-started

# 【通讯连接】's button with the default selections: COM1, station 1.
click 799 593
# 【状态监控】: the inputs row follows the drive's inputs.
click 149 53
inputs=(1250 30 220 615)
for i in 0 1 2 3 4 5 6 7 8; do ask input $i 0 >/dev/null; done
wait_for "the status page did not settle" settled "${inputs[@]}"
shot 02-status-inputs-off
before=$(region "${inputs[@]}")
for i in 0 1 2 3 4 5 6 7 8; do ask input $i 1 >/dev/null; done
wait_for "the status page's inputs did not follow the drive" changes "${inputs[@]}"
wait_for "the status page did not settle" settled "${inputs[@]}"
shot 03-status-inputs-on

# 【参数设置】: P0-07 in the P0 grid's drive column, typed over and entered.
click 238 53
wait_for "the parameter page did not settle" settled 1000 400 52 340
click 708 562 2
xdotool type --delay 100 "$new"
before=$(region 500 30 560 228)
xdotool key Return
reached() { [ "$(ask get $stiffness_reg)" = "$new" ]; }
wait_for "P0-07 = $new typed in the grid did not reach the drive" reached
# The page says what it wrote and read back beside the search field.
wait_for "the page did not report the write" changes 500 30 560 228
shot 04-parameter-written

# 文件 -> 退出 from the keyboard once the menu is open; the parameter is not
# stored yet, so the window asks, and 是 stores it before the exit.
before=$(region 150 100 0 32)
click 18 29
wait_for "the 文件 menu did not open" changes 150 100 0 32
before=$(region 600 300 500 350)
xdotool key Up Return
wait_for "no question about the unstored parameter" changes 600 300 500 350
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
