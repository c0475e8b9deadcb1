#!/bin/sh
# Runs a Windows program under wine, as every test does:
#   wine.sh PROGRAM [ARGUMENT...]
# SFX_WINE names wine's loader, WINEPREFIX its prefix.
#
# Wine maps a program's arguments, its file names and its console through
# the Unix locale. Under one that is not UTF-8 (LC_ALL=C, or a fresh system
# with no LANG at all) every name outside ASCII arrives mangled, so the
# program runs under C.UTF-8, which the C library has built in.
#
# This wine has no preloader to keep its fixed addresses free. With address
# randomisation the loader's heap can land on 0x7ffe0000, where wine maps the
# shared user data; wine then ends with status 1 before the program starts
# (about one start in 3,000). setarch -R turns the randomisation off for this
# process alone.
#
# exec keeps the process: a signal sent to the pid that started this script
# reaches wine itself.
set -eu
LC_ALL=C.UTF-8
export LC_ALL
exec setarch x86_64 -R "$SFX_WINE" "$@"
