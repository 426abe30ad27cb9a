#!/usr/bin/env bash
# What PAR2 files cost, on a 2 GiB random file in 100 MB pieces with a 10%
# share, one run of each side by side:
#  1. `par2 create -r10` with par2's defaults, as users run it beside a
#     split today: the baseline;
#  2. `partiva-cli par2 NAME.info --share 10`, whose slice size its rule
#     chooses (read from its log), with its peak memory (goal: at most 256 MB);
#  3. `par2 create -r10 -s<that slice size>`: goal, Partiva at most 0.1 x this;
#  4. what a user then pays: `par2 verify` of Partiva's files.
#
# Usage: bench/par2_bench.sh [--memory] [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 1)
#   --memory     everything in tmpfs (BENCH_DIR, default /dev/shm)
# With SAME_ONLY=1 only runs 2 and 3 alternate (par2's defaults and its
# verify take minutes on two cores and say nothing of the goal).
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/bench_lib.sh"
bench_mode "$@"
(( memory )) && shift
cli=${1:-build/bin/partiva-cli}
rounds=${2:-1}
command -v par2 > /dev/null || { echo "par2-bench: no par2 (scripts/setup installs it)" >&2; exit 2; }

need_gnu_time
bench_prepare par2-bench "$cli"

echo "making 2 GiB of random data in pieces of 100 MB..."
mkdir "$work/set"
head -c 2G /dev/urandom > "$work/data.bin"
"$cli" split "$work/data.bin" --size 100M --sfv --out "$work/set" > /dev/null
rm "$work/data.bin"
pieces=("$work"/set/data.bin.[0-9]*)
sync

seconds() { local start=$EPOCHREALTIME; "$@" > /dev/null; awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", e - s }'; }
clear_par2() { rm -f "$work"/set/*.par2; }
par2_create() { par2 create -q -q -r10 "$@" "$work/set/theirs.par2" "${pieces[@]}"; }
memory_log="$work/time.log"
ours() { /usr/bin/time -v -o "$memory_log" "$cli" par2 "$work/set/data.bin.info" --share 10 > "$work/ours.log"; }

baseline=() partiva=() same=() verify=() peaks=()
for (( round = 1; round <= rounds; ++round )); do
  if [[ ${SAME_ONLY:-0} == 1 ]]; then baseline+=(0); else baseline+=("$(seconds par2_create)"); clear_par2; fi
  partiva+=("$(seconds ours)")
  peaks+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$memory_log")")
  slice=$(sed -n 's/.*Making PAR2 files: slices of \([0-9]*\) bytes.*/\1/p' "$work/ours.log")
  if [[ ${SAME_ONLY:-0} == 1 ]]; then verify+=(0); else verify+=("$(seconds par2 verify -q "$work/set/data.bin.par2")"); fi
  clear_par2
  same+=("$(seconds par2_create -s"$slice")"); clear_par2
  echo "round $round: par2 defaults ${baseline[-1]} s, Partiva ${partiva[-1]} s (slices of $slice bytes," \
       "peak ${peaks[-1]} KiB), par2 -s$slice ${same[-1]} s, par2 verify of Partiva's ${verify[-1]} s"
done
grep -E 'Making PAR2 files|read back' "$work/ours.log" | sed 's/^[^:]*:[^:]*:[^:]*: /  /'
b=$(printf '%s\n' "${baseline[@]}" | median) p=$(printf '%s\n' "${partiva[@]}" | median)
s=$(printf '%s\n' "${same[@]}" | median) v=$(printf '%s\n' "${verify[@]}" | median)
awk -v b="$b" -v p="$p" -v s="$s" -v v="$v" 'BEGIN {
  if (b > 0) printf "par2 create -r10 (defaults): %.2f s\n", b
  printf "par2 create -r10 -s<Partiva'\''s slice size>: %.2f s\n", s
  printf "partiva-cli par2 --share 10: %.2f s, %.2f x par2 at the same slice size (goal <= 0.1)", p, p / s
  if (b > 0) printf ", %.2f x par2 defaults", p / b
  printf "\n"
  if (v > 0) printf "par2 verify of Partiva'\''s files: %.2f s\n", v
}'
echo "peak memory of partiva-cli par2: $(printf '%s\n' "${peaks[@]}" | sort -n | tail -1) KiB (goal <= $(( 256 * 1024 )) KiB)"
