#!/bin/sh
# Starts or stops the wine server that the tests under wine share.
#   wine_server.sh start WINE   starts a server for WINEPREFIX that stays until
#                               stopped, and wine's own services under it,
#                               making the prefix if need be
#   wine_server.sh stop WINE    ends them
# A server or service that a test's own program started would hold the
# test's output pipes open until it ended, seconds after the program; those
# started here hold none of them.
set -eu
wine=$2
server=$(dirname "$wine")/wineserver64
[ -x "$server" ] || server=$(dirname "$wine")/wineserver
case $1 in
  start)
    mkdir -p "$WINEPREFIX"
    # A server left by an earlier run that was cut short is ended first.
    "$server" -k 2>/dev/null || true
    "$server" -w
    "$server" -p </dev/null >/dev/null 2>&1
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
esac
