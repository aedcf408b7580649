#!/usr/bin/env bash
# Tour benchmark: what tracing costs, with and without the memory view, and
# what the tour's part of CI costs.
#
# From a clean clone of HEAD (in a temporary folder whose path holds a space
# and Japanese characters, as a learner's may), on the cores given (two by
# default, with taskset), it
#
#   1. configures and builds the default build and the tour's fixture programs;
#   2. traces all 35 programs, three at a time as Ninja runs them on two cores
#      (--side-by-side, as the build traces them), one way after the other:
#      without the memory view (plain gdb, --no-memory), with it (two native
#      runs in lockstep, the tracer's way), and with --memcheck; the median of
#      --runs rounds, and pass_by_value's and employee_polymorphic's own times;
#   3. traces the loop of a thousand objects (tour/tests/fixtures/programs/
#      loop_objects.cpp) alone, each gdb on a CPU of its own: its stops, and
#      what a stop costs;
#   4. traces the fixture programs the tracer follows, three at a time, natively
#      and under memcheck;
#   5. with --ci, times the workflows .ci/run runs (without installing
#      anything), the tour's with its tests.
#
#   bench/tour.sh [--cores 0,1] [--runs 3] [--ci]
#
# The targets: all 35 within 5 s of plain gdb, at most 1 ms a stop on the
# loop, .ci/run within 10 minutes. It is a benchmark, not a test: it fails
# only when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

cores=0,1
runs=3
ci=no
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --ci) ci=yes; shift ;;
        -h|--help) sed -n '2,26s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "unknown option: $1 (try --help)" >&2; exit 2 ;;
    esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/log"
run() { taskset -c "$cores" "$@" >>"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }; }

now() { date +%s.%N; }
since() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.1f", e - s }'; }
timed() {  # command...: its seconds, to a tenth
    local start
    start=$(now)
    run "$@"
    since "$start"
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

clone="$work/授業 テスト/tour"
mkdir -p "$(dirname "$clone")"
git clone -q --no-local "$repo" "$clone"
cd "$clone"
run cmake --preset default
run cmake --build --preset default
fixtures=(namespaced local_class template_members virtual_delete vector_growth member_copy unique_owner
          lambda_capture exception_frames cerr_output loop_objects temporaries vector_copies function_capture
          linked_list definedness)
run cmake --build --preset default --target tour-headers/std_headers.pch "${fixtures[@]/#/tour_fixture_}"
build="$clone/build/default"
pch="$build/tour-headers/std_headers.pch"
built_fixtures="$build/tour/fixtures/programs"
fixture_sources="$clone/tour/tests/fixtures/programs"

# One trace, timed: name exe source root out [tracer options]; prints "name seconds stops ms-a-stop"
# (the tracer's own figure: the run under gdb over its stops).
trace_one() {
    local name=$1 exe=$2 source=$3 root=$4 out=$5 start stats
    shift 5
    start=$(now)
    stats=$(/usr/bin/python3 tour/tracer --name "$name" --exe "$exe" --source "$source" --root "$root" \
            --out "$out" --pch "$pch" --stats "$@" 2>&1) || { echo "$stats" >&2; return 1; }
    echo "$name $(since "$start") $(sed -n 's/.*: \([0-9]*\) recorded stops.*(\([0-9.]*\) ms a stop.*/\1 \2/p' <<<"$stats")"
}
export -f trace_one now since
# The tracer's bytecode where the build keeps it, as the build's own traces run it.
export pch PYTHONPYCACHEPREFIX="$build/tour-bytecode" PYTHONDONTWRITEBYTECODE=

# Every program traced one way, three at a time: prints the seconds of the whole; the programs' own
# times go to $work/<label>.times.
trace_all() {  # label [tracer options]
    local label=$1 start
    shift
    mkdir -p "$work/$label"
    start=$(now)
    while IFS=$'\t' read -r program exe; do
        printf '%s\0%s\0%s\0' "$(basename "$program")" "$exe" "$clone/$program.cpp"
    done < "$build/suite_programs.txt" |
        taskset -c "$cores" xargs -0 -n 3 -P 3 bash -c \
            'trace_one "$1" "$2" "$3" "$0" "$0/../out/$1.json" --side-by-side '"$*"' ' "$clone" >"$work/$label.times" 2>>"$log" \
        || { tail -30 "$log" >&2; exit 1; }
    since "$start"
}
mkdir -p "$clone/../out"

declare -A total
for label in plain native memcheck; do
    case $label in
        plain) options=--no-memory ;;
        native) options="" ;;
        memcheck) options=--memcheck ;;
    esac
    for round in $(seq "$runs"); do
        trace_all "$label" $options
        echo
        cp "$work/$label.times" "$work/$label.times.$round"
    done | median > "$work/$label.total"
    total[$label]=$(cat "$work/$label.total")
done
own() {  # label program: its median seconds over the rounds
    cat "$work/$1".times.* | awk -v p="$2" '$1 == p { print $2 }' | median
}

loop=$(trace_one loop_objects "$built_fixtures/tour_fixture_loop_objects" "$fixture_sources/loop_objects.cpp" \
       "$fixture_sources" "$work/loop.json")
read -r _ loop_seconds loop_stops loop_ms <<<"$loop"
loop_plain=$(trace_one loop_objects "$built_fixtures/tour_fixture_loop_objects" "$fixture_sources/loop_objects.cpp" \
             "$fixture_sources" "$work/loop-plain.json" --no-memory)
read -r _ loop_plain_seconds loop_plain_stops loop_plain_ms <<<"$loop_plain"

fixture_times() {  # [tracer options]: seconds for all fixtures, three at a time
    local start
    start=$(now)
    for name in "${fixtures[@]}"; do
        printf '%s\0%s\0%s\0' "$name" "$built_fixtures/tour_fixture_$name" "$fixture_sources/$name.cpp"
    done | taskset -c "$cores" xargs -0 -n 3 -P 3 bash -c \
        'trace_one "$1" "$2" "$3" "$0" "$0/$1.fixture.json" --side-by-side '"$*"' ' "$fixture_sources" >/dev/null 2>>"$log" \
        || { tail -30 "$log" >&2; exit 1; }
    since "$start"
}
fixtures_native=$(fixture_times)
fixtures_memcheck=$(fixture_times --memcheck)
rm -f "$fixture_sources"/*.fixture.json

echo "On cores $cores, from a clean clone of $(git -C "$repo" rev-parse --short HEAD), median of $runs:"
printf '  all 35 traced, plain gdb (no memory view)   %6s s\n' "${total[plain]}"
printf '  all 35 traced, two native runs             %6s s   (+%s s; target: at most +5 s)\n' "${total[native]}" \
    "$(awk -v a="${total[native]}" -v b="${total[plain]}" 'BEGIN { printf "%.1f", a - b }')"
printf '  all 35 traced, under memcheck              %6s s\n' "${total[memcheck]}"
for program in pass_by_value employee_polymorphic; do
    printf '  %-22s plain %s s, native %s s, memcheck %s s\n' "$program" "$(own plain $program)" \
        "$(own native $program)" "$(own memcheck $program)"
done
printf '  the loop: %s stops, %s ms a stop under gdb, %s s in all (target: at most 1 ms a stop)\n' \
    "$loop_stops" "$loop_ms" "$loop_seconds"
printf '  the loop without the memory view: %s stops, %s ms a stop, %s s in all\n' \
    "$loop_plain_stops" "$loop_plain_ms" "$loop_plain_seconds"
printf '  the %d fixtures: native %s s, under memcheck %s s\n' "${#fixtures[@]}" "$fixtures_native" "$fixtures_memcheck"

if [ "$ci" = yes ]; then
    echo "  .ci/run's workflows (no package installed):"
    run npm ci --prefix tour --no-audit --no-fund   # axe-core for the page tests, as CI installs it
    ci_total=0
    for preset in show default asan memcheck lint tour release mingw; do
        seconds=$(timed cmake --workflow --preset "$preset")
        ci_total=$(awk -v a="$ci_total" -v b="$seconds" 'BEGIN { printf "%.1f", a + b }')
        printf '    %-10s %6s s\n' "$preset" "$seconds"
    done
    printf '    all        %6s s   (target: at most 600 s)\n' "$ci_total"
    grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: tour\.' "$log" | sed 's/^/    /' || true
fi
