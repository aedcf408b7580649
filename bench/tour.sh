#!/usr/bin/env bash
# Tour benchmark: what the tour adds to the default build.
#
# From a clean checkout of HEAD (a fresh clone in a temporary folder whose path
# holds a space and Japanese characters, as a learner's may), on the cores
# given (two by default, with taskset), it times
#
#   1. the default build alone: configure and build (cmake --preset default,
#      cmake --build --preset default);
#   2. the tour on top of it: cmake --build --preset tour (every program traced
#      under gdb, then the pages);
#   3. the tour workflow from another clean clone: cmake --workflow --preset
#      tour (configure, build the programs, trace them, pages, tour tests).
#
#   bench/tour.sh [--cores 0,1]
#
# The target: step 2 takes at most 20 s. It is a benchmark, not a test: it
# fails only when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

cores=0,1
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores=$2; shift 2 ;;
        -h|--help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "unknown option: $1 (try --help)" >&2; exit 2 ;;
    esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { taskset -c "$cores" "$@" >>"$work/log" 2>&1 || { tail -30 "$work/log" >&2; exit 1; }; }

# Seconds taken by a command, to a tenth.
timed() {
    local start end
    start=$(date +%s.%N)
    run "$@"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }'
}

clone() {  # folder
    git clone -q --no-local "$repo" "$1"
}

first="$work/授業 テスト/one"
second="$work/授業 テスト/two"
clone "$first"
clone "$second"

cd "$first"
configure=$(timed cmake --preset default)
build=$(timed cmake --build --preset default)
tour=$(timed cmake --build --preset tour)
traces=$(ls build/default/tour/*.trace.json | wc -l)
cd "$second"
run npm ci --prefix tour --no-audit --no-fund   # axe-core for the page tests, as CI installs it
workflow=$(timed cmake --workflow --preset tour)

default=$(awk -v a="$configure" -v b="$build" 'BEGIN { printf "%.1f", a + b }')
echo "On cores $cores, from a clean clone of $(git -C "$repo" rev-parse --short HEAD):"
printf '  default build (configure %s s + build %s s)  %6s s\n' "$configure" "$build" "$default"
printf '  the tour on top of it (%s traces)            %6s s   (target: at most 20 s)\n' "$traces" "$tour"
printf '  cmake --workflow --preset tour, from scratch  %6s s\n' "$workflow"
