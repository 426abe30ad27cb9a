#!/usr/bin/env bash
# What PAR2 files cost, on a 2 GiB random file in 100 MB pieces with a 10%
# share, one run of each side by side:
#  1. `par2 create -r10` with par2's defaults, as users run it beside a
#     split today: the baseline;
#  2. `partiva-cli par2 NAME.info --share 10`, whose slice size its rule
#     chooses (read from its log), with its peak memory (goal: at most 256 MB);
#  3. `par2 create -r10 -s<that slice size>`: goal, Partiva at most 0.1 x this;
#  4. what a user then pays: `par2 verify` of Partiva's files;
#  5. repair of one missing and one damaged piece from Partiva's PAR2 files:
#     `partiva-cli repair NAME.info` against `par2 repair` (goal: at most
#     0.2 x), each run on a fresh copy of the damaged set, removed after it.
#
# Usage: bench/par2_bench.sh [--memory] [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 1)
#   --memory     everything in tmpfs (BENCH_DIR, default /dev/shm)
# With SAME_ONLY=1 only runs 2 and 3 alternate (par2's defaults and its
# verify take minutes on two cores and say nothing of the goal). With
# REPAIR_ONLY=1 only the repair round runs; with REPAIR=0 it is left out.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/bench_lib.sh"
bench_mode "$@"
(( memory )) && shift
cli=${1:-build/bin/partiva-cli}
rounds=${2:-1}
need_par2 par2-bench

need_gnu_time
bench_prepare par2-bench "$cli"

echo "making 2 GiB of random data in pieces of 100 MB..."
mkdir "$work/set"
head -c 2G /dev/urandom > "$work/data.bin"
"$cli" split "$work/data.bin" --size 100M --sfv --out "$work/set" > /dev/null
rm "$work/data.bin"
pieces=("$work"/set/data.bin.[0-9]*)
sync

clear_par2() { rm -f "$work"/set/*.par2; }
par2_create() { par2 create -q -q -r10 "$@" "$work/set/theirs.par2" "${pieces[@]}"; }
memory_log="$work/time.log"
ours() { /usr/bin/time -v -o "$memory_log" "$cli" par2 "$work/set/data.bin.info" --share 10 > "$work/ours.log"; }

baseline=() partiva=() same=() verify=() peaks=()
for (( round = 1; round <= rounds; ++round )); do
  [[ ${REPAIR_ONLY:-0} == 1 ]] && break
  if [[ ${SAME_ONLY:-0} == 1 ]]; then baseline+=(0); else baseline+=("$(quiet_seconds par2_create)"); clear_par2; fi
  partiva+=("$(quiet_seconds ours)")
  peaks+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$memory_log")")
  slice=$(sed -n 's/.*Making PAR2 files: slices of \([0-9]*\) bytes.*/\1/p' "$work/ours.log")
  if [[ ${SAME_ONLY:-0} == 1 ]]; then verify+=(0); else verify+=("$(quiet_seconds par2 verify -q "$work/set/data.bin.par2")"); fi
  clear_par2
  same+=("$(quiet_seconds par2_create -s"$slice")"); clear_par2
  echo "round $round: par2 defaults ${baseline[-1]} s, Partiva ${partiva[-1]} s (slices of $slice bytes," \
       "peak ${peaks[-1]} KiB), par2 -s$slice ${same[-1]} s, par2 verify of Partiva's ${verify[-1]} s"
done
if [[ ${REPAIR_ONLY:-0} != 1 ]]; then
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
fi

[[ ${REPAIR:-1} == 0 ]] && exit 0

# The damage: one piece gone, 4 KiB of another overwritten in its middle.
# Made once on Partiva's PAR2 files; each run gets its own copy.
echo "repair: one missing and one damaged piece..."
ours
clear_theirs() { rm -f "$work"/set/theirs*.par2; }
clear_theirs
rm "${pieces[4]}"
head -c 4096 /dev/urandom | dd of="${pieces[11]}" bs=4096 seek=10000 conv=notrunc status=none
# A run counts only when the set it leaves passes Partiva's verify.
repaired() { "$cli" verify "$work/repair/data.bin.info" > /dev/null || { echo "par2-bench: $1 left the set unrepaired" >&2; exit 1; }; }
damaged_copy() { rm -rf "$work/repair"; cp -a "$work/set" "$work/repair"; sync; }
ours_repair() { "$cli" repair "$work/repair/data.bin.info" > "$work/repair.log"; }
theirs_repair() { par2 repair -q "$work/repair/data.bin.par2" > /dev/null; }
damaged_copy; ours_repair; damaged_copy; theirs_repair  # the warm-up
ours_repairs=() theirs_repairs=()
for (( round = 1; round <= rounds; ++round )); do
  damaged_copy; ours_repairs+=("$(quiet_seconds ours_repair)"); repaired "partiva-cli repair"
  damaged_copy; theirs_repairs+=("$(quiet_seconds theirs_repair)"); repaired "par2 repair"
  echo "round $round: partiva-cli repair ${ours_repairs[-1]} s, par2 repair ${theirs_repairs[-1]} s"
done
rm -rf "$work/repair"
p=$(printf '%s\n' "${ours_repairs[@]}" | median) o=$(printf '%s\n' "${theirs_repairs[@]}" | median)
awk -v p="$p" -v o="$o" 'BEGIN {
  printf "repair: partiva-cli repair %.2f s, par2 repair %.2f s (medians): %.2f x par2 (goal <= 0.2)\n", p, o, p / o
}'
