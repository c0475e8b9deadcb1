#!/bin/sh
# Starts or stops the wine server that the tests under wine share.
#   wine_server.sh start   starts a server for WINEPREFIX that stays until
#                          stopped, and wine's own services under it, making
#                          the prefix if need be
#   wine_server.sh stop    ends them
# SFX_WINE names wine's loader; the server is the one beside it.
# A server or service that a test's own program started would hold the
# test's output pipes open until it ended, seconds after the program; those
# started here hold none of them. The server runs as every wine process of
# the tests does (see wine.sh): under C.UTF-8, without address randomisation.
set -eu
here=$(dirname "$0")
server=$(dirname "$SFX_WINE")/wineserver64
[ -x "$server" ] || server=$(dirname "$SFX_WINE")/wineserver
serve() { LC_ALL=C.UTF-8 setarch x86_64 -R "$server" "$@"; }
case $1 in
  start)
    mkdir -p "$WINEPREFIX"
    # A server left by an earlier run that was cut short is ended first.
    serve -k 2>/dev/null || true
    serve -w
    serve -p </dev/null >/dev/null 2>&1
    sh "$here/wine.sh" wineboot --init </dev/null >/dev/null 2>&1
    ;;
  stop)
    serve -k 2>/dev/null || true
    ;;
esac
