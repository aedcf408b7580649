#!/usr/bin/env bash
# Startup benchmark: how close each program comes to the cheapest possible way
# of writing its text.
#
# For every program of the suite it counts the instructions executed, under
# valgrind's callgrind (the same count on every run, however busy the machine
# is), for the release build, the default build and the floor: a static C
# program, made from the bytes the program actually writes, that writes them
# with one write(2) and exits with 0. Then it times a run of the whole suite
# with hyperfine, for the wall-clock view.
#
#   bench/startup.sh [--no-build] [--empty-env]
#
#   --no-build   use build/release and build/default as they are
#   --empty-env  run the programs with an empty environment (see README)
#
# It is a benchmark, not a test: it fails only when it cannot measure.
set -euo pipefail
cd "$(dirname "$0")/.."

build=yes
run_env=()
for arg in "$@"; do
    case "$arg" in
        --no-build) build=no ;;
        --empty-env) run_env=(env -i) ;;
        -h|--help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "unknown option: $arg (try --help)" >&2; exit 2 ;;
    esac
done

# Targets for the release build (ratios to the floor). Shown, never enforced.
target_median=2.2
target_worst=2.5

work=build/bench
die() { echo "startup.sh: $*" >&2; exit 1; }

# Installs a missing Debian package where this user may; says so otherwise.
try_install() {  # package
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then sudo="sudo"; else return 1; fi
    fi
    command -v apt-get >/dev/null || return 1
    echo "Installing $1 ..." >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$1" >/dev/null
}

command -v valgrind >/dev/null || try_install valgrind || die "valgrind is missing (Debian: apt-get install valgrind)"
command -v cc >/dev/null || try_install gcc || die "a C compiler (cc) is missing for the floor programs (Debian: apt-get install gcc)"

if [ "$build" = yes ]; then
    for preset in release default; do
        echo "Building the $preset preset ..." >&2
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" >/dev/null
    done
fi

# The programs, as CMake lists them: "<folder>/<name>", a tab, the executable.
for preset in release default; do
    [ -f "build/$preset/suite_programs.txt" ] \
        || die "build/$preset/suite_programs.txt is missing: build the $preset preset"
done
declare -A default_exe
while IFS=$'\t' read -r program exe; do
    default_exe[$program]=$exe
done < build/default/suite_programs.txt
mapfile -t release_list < build/release/suite_programs.txt
[ "${#release_list[@]}" -gt 0 ] || die "the release build lists no programs"

# Instructions executed by a command, under callgrind; its profile is kept.
instructions() {  # profile command...
    local profile=$1
    shift
    "${run_env[@]}" valgrind --tool=callgrind --callgrind-out-file="$profile" "$@" \
        >/dev/null 2>"$profile.log" || die "$* failed under valgrind (see $profile.log)"
    sed -n 's/^summary: *//p' "$profile"
}

rm -rf "$work"
mkdir -p "$work"
# Every program's start, the floor's too, walks the environment (see README).
if [ "${#run_env[@]}" -gt 0 ]; then
    environment="empty"
else
    environment="$(env | wc -l) variables, $(env | wc -c) bytes"
fi
rows=()
for line in "${release_list[@]}"; do
    program=${line%%$'\t'*}
    release=${line#*$'\t'}
    default=${default_exe[$program]:-}
    [ -n "$default" ] || die "$program is in the release build but not in the default build"
    dir="$work/$program"
    mkdir -p "$dir"

    # The floor writes exactly what the program writes.
    "$release" >"$dir/output.bin" || die "$program (release) did not exit with 0"
    "$default" >"$dir/default.bin" || die "$program (default) did not exit with 0"
    cmp -s "$dir/output.bin" "$dir/default.bin" || die "$program writes different bytes in its two builds"
    {
        echo '#include <unistd.h>'
        echo 'static const unsigned char text[] = {'
        od -An -v -tx1 "$dir/output.bin" | sed 's/ *\([0-9a-f][0-9a-f]\)/0x\1,/g'
        echo '0 };'
        echo 'int main(void)'
        echo '{'
        echo '    const ssize_t size = (ssize_t)(sizeof text - 1);'
        echo '    return write(1, text, (size_t)size) == size ? 0 : 1;'
        echo '}'
    } >"$dir/floor.c"
    cc -O2 -static -o "$dir/floor" "$dir/floor.c" 2>"$dir/floor.log" \
        || die "cannot link a static C program (Debian: apt-get install libc6-dev); see $dir/floor.log"
    "$dir/floor" | cmp -s - "$dir/output.bin" || die "the floor of $program writes other bytes"

    r=$(instructions "$dir/callgrind.release" "$release")
    d=$(instructions "$dir/callgrind.default" "$default")
    f=$(instructions "$dir/callgrind.floor" "$dir/floor")
    rows+=("$program $r $d $f")
    echo "Measured $program" >&2
done

# The table, then the median and the worst ratio of each build.
echo
echo "Environment of the programs: $environment"
printf '%s\n' "${rows[@]}" | awk -v tm="$target_median" -v tw="$target_worst" '
    function median(a, n,    i, j, t) {
        for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    BEGIN {
        printf "%-34s %12s %12s %10s %9s %9s\n", "program", "release", "default", "floor", "rel/floor", "def/floor"
    }
    {
        n++; rr[n] = $2 / $4; dr[n] = $3 / $4; over[n] = $2 - $4
        if (rr[n] > rw) { rw = rr[n]; rwp = $1 }
        if (dr[n] > dw) { dw = dr[n]; dwp = $1 }
        printf "%-34s %12d %12d %10d %9.2f %9.2f\n", $1, $2, $3, $4, rr[n], dr[n]
    }
    END {
        rm = median(rr, n); dm = median(dr, n); om = median(over, n)
        printf "\n%d programs; instructions executed, counted by callgrind.\n", n
        printf "release/floor: median %.2f, worst %.2f (%s)\n", rm, rw, rwp
        printf "default/floor: median %.2f, worst %.2f (%s)\n", dm, dw, dwp
        printf "release - floor: median %d instructions (nearly the same in any environment)\n", om
        printf "release target: median <= %s, worst <= %s: %s\n", tm, tw,
            (rm <= tm + 0 && rw <= tw + 0) ? "met" : "missed"
    }'
echo "Profiles for callgrind_annotate: $work/<folder>/<name>/callgrind.{release,default,floor}"

# Wall clock: the whole suite, one program after another, in each build.
echo
if ! command -v hyperfine >/dev/null && ! try_install hyperfine; then
    echo "hyperfine is missing (Debian: apt-get install hyperfine): no wall-clock timing."
    exit 0
fi
for build_name in release default floor; do
    script="$work/suite-$build_name.sh"
    echo '#!/bin/sh' >"$script"
    for line in "${release_list[@]}"; do
        program=${line%%$'\t'*}
        case "$build_name" in
            release) exe=${line#*$'\t'} ;;
            default) exe=${default_exe[$program]} ;;
            floor) exe="$work/$program/floor" ;;
        esac
        # Quoted for sh, whatever the path holds (bash's printf %q may
        # write $'...', which sh does not read, for a non-ASCII path).
        printf "'%s' >/dev/null || exit 1\n" "${exe//\'/\'\\\'\'}" >>"$script"
    done
done
echo "The whole suite (${#release_list[@]} programs, one after another), wall clock:"
"${run_env[@]}" hyperfine --shell=none --warmup 5 --style basic \
    --export-markdown "$work/hyperfine.md" \
    --command-name release "sh $work/suite-release.sh" \
    --command-name default "sh $work/suite-default.sh" \
    --command-name floor "sh $work/suite-floor.sh"
