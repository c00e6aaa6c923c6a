#!/bin/sh
# Starts (start) or ends (stop) the Wine session the Windows tests share: one
# Wine prefix in the build tree, made on the first run (about half a minute),
# and one wineserver kept up between the tests so each program starts at once.
# The server ends by itself a minute after its last program, should the stop
# never come.
set -eu
action=$1
export WINEPREFIX="$2"
export WINEDEBUG=-all
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
here=$(dirname "$0")
case "$action" in
start)
    mkdir -p "$WINEPREFIX"
    # Wine's own processes outlive this script: they get no pipe of ctest's.
    "$server" -p60 </dev/null >/dev/null 2>&1 || true  # already up
    "$here/../../cmake/wine-run" wineboot --init </dev/null >/dev/null 2>&1
    # A program that prints proves the prefix usable.
    "$here/../../cmake/wine-run" cmd /c echo wine is ready </dev/null 2>/dev/null
    ;;
stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
