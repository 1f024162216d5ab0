#!/usr/bin/env bash
# Prints every figure, one section per concern, each measured against its floor in the same run:
#   host       the image work (decoders, composition, outline scan) beside libpng and giflib
#   startup    each tree's start to a visible window against a bare window program, and against
#              the windows a tree is made of with none of its own work
#   animation  each animated tree's CPU and system calls per frame step against the least
#              animation program of its size, period, alpha and outline; memory against the
#              same program; Fernlight at rest against the bare window
#   scale      each executable's size and its pictures by scale; each tree's memory at 100 % and
#              200 %; the CPU per frame step at both against the least animation program of that size
#   linux      the native Linux trees on one X desktop against their GTK floors (bench/linux) and
#              against the Windows build under Wine: start-up to the first frame, PSS of every
#              process needed, CPU and system calls per frame step, GL kept out of GTK's start,
#              the ways to draw a step (about half an hour; --quick: about five minutes)
#
# usage: scripts/bench.sh [--quick] [--rounds R] [--seconds S] [--starts N] [SECTION...]
#          (all sections by default, about forty minutes; --quick: a few minutes, rougher;
#           more rounds or longer windows give steadier figures: --rounds 9 --seconds 60)
#        scripts/bench.sh long [ARGS...]     the soak: 1,000 level changes on Vudododoz, then a tree
#                                            left running for 10 minutes: memory, CPU, frame steps
#                                            (ARGS: --changes N --minutes M --tree NAME)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

usage() { sed -n '2,21p' "$0"; exit 2; }
mode=full
sections=()
e2e=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) mode=quick; shift ;;
    --rounds|--seconds|--starts) [ $# -ge 2 ] || usage; e2e+=("$1" "$2"); shift 2 ;;
    long) mode=long; shift; break ;;
    host|startup|animation|scale|linux) sections+=("$1"); shift ;;
    *) usage ;;
  esac
done
[ ${#sections[@]} -gt 0 ] || sections=(host startup animation scale linux)

scripts/build.sh >&2
start=$(date +%s)
if [ "$mode" = long ]; then
  python3 bench/e2e_bench.py --long "$@"
  echo "(took $(( $(date +%s) - start )) s)"
  exit 0
fi
[ "$mode" = quick ] && e2e=(--quick "${e2e[@]}")

section_host() {
  local flags=(--benchmark_min_time=0.2 --benchmark_repetitions=5)
  [ "$mode" = quick ] && flags=(--benchmark_min_time=0.03 --benchmark_repetitions=3)
  local bench="$BUILD/host/bin/image_bench"
  # Debian's benchmark library calls itself a debug build; the code measured is built with -O2.
  echo "== host image benchmarks (CPU time; other work on this machine shows in wall time only)"
  "$bench" "${flags[@]}" --benchmark_display_aggregates_only=true 2> >(grep -v "Library was built as DEBUG" >&2) |
    sed -n '/^Image work/,$p'
  # The same once more with freed memory kept in the process: what is left is the decoders' own
  # work, without the cost of touching fresh pages.
  "$bench" "${flags[@]}" --benchmark_display_aggregates_only=true 2>/dev/null --warm-heap --benchmark_filter='^(png|gif)/' |
    sed -n '/^Image work/,/^$/p'
}

# The sections under Wine share one virtual desktop.
e2e_sections=()
scale=no
linux=no
for s in "${sections[@]}"; do
  case "$s" in
    host) section_host ;;
    startup|animation) e2e_sections+=("$s") ;;
    scale) scale=yes ;;
    linux) linux=yes ;;
  esac
done
if [ ${#e2e_sections[@]} -gt 0 ]; then
  echo "== end to end under Wine: $(IFS=,; echo "${e2e_sections[*]}")"
  python3 bench/e2e_bench.py "${e2e[@]}" --only "$(IFS=,; echo "${e2e_sections[*]}")"
fi
if [ "$scale" = yes ]; then
  echo "== display scales: executable sizes, memory at 100 % and 200 %, CPU per frame step"
  python3 bench/scale_bench.py "${e2e[@]}"
fi
if [ "$linux" = yes ]; then
  echo "== native Linux trees against their GTK floors and the Windows build under Wine"
  python3 bench/linux_bench.py "${e2e[@]}"
fi
echo "(took $(( $(date +%s) - start )) s)"
