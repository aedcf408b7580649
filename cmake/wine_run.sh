#!/bin/sh
# Runs one Windows program under Wine, for the tests and the build:
#   env WINEPREFIX=<prefix> ... sh wine_run.sh <wine> <wineserver> <program.exe> [args...]

wine=$1
wineserver=$2
shift 2

# Wine maps some things at fixed addresses. Its preloader reserves them
# before anything else is mapped, but Debian's Wine comes without one, so
# with address space randomization the Linux heap lands on one of them about
# once in a few thousand starts, and Wine ends at once with status 1 and no
# message ("failed to map the shared user data" under WINEDEBUG=err+all).
# setarch -R runs Wine without that randomization, where it is allowed.
norandom=
if setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom="setarch $(uname -m) -R"
fi

# The first program of a Wine session starts Wine's server and its
# background services (services.exe, explorer.exe and more). They inherit
# that program's stderr and keep it open until they end, seconds after the
# program itself, so whoever reads that stderr through a pipe (CTest, the
# output test, the build) waits for them, or times out while later programs
# keep them busy. So they are started here instead, apart from all output,
# one caller at a time, and they stay for 10 seconds after the last program.
# Each program then starts while they are up and leaves its stderr to itself.
# This also absorbs the messages of a prefix that Wine creates or updates.
(
    flock 9
    "$wineserver" -p10 </dev/null >/dev/null 2>&1 9>&-   # ends at once if one runs
    $norandom "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
) 9>"$WINEPREFIX.lock"

exec $norandom "$wine" "$@"
