#!/usr/bin/env bash
# What verify costs against par2's verify of the same set and PAR2 files:
#  1. 2 GiB of random data in 21 pieces of 100 MiB, PAR2 files of a 10% share;
#  2. 9,999 pieces of 10 KiB (the most a set has), PAR2 files of a 10% share.
# For each, one untimed run of each side first (the files into the cache, the
# programs' pages in), then ROUNDS runs of `partiva-cli verify` and
# `par2 verify` one after the other. Goal: Partiva at most 0.5 x par2.
#
# Usage: bench/par2_verify_bench.sh [--memory] PARTIVA_CLI [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       timed runs of each (default: 3)
#   --memory     everything in tmpfs (BENCH_DIR, default /dev/shm)
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/bench_lib.sh"
bench_mode "$@"
(( memory )) && shift
cli=${1:-build/bin/partiva-cli}
rounds=${2:-3}
need_par2 par2-verify-bench

need_gnu_time
bench_prepare par2-verify-bench "$cli"

# make_set NAME BYTES PIECE_SIZE: random data cut into pieces with PAR2 files of a 10% share.
make_set() {
  local name=$1 bytes=$2 piece=$3
  mkdir "$work/$name"
  head -c "$bytes" /dev/urandom > "$work/$name.src"
  "$cli" split "$work/$name.src" --size "$piece" --out "$work/$name" > /dev/null
  rm "$work/$name.src"
  "$cli" par2 "$work/$name/$name.src.info" --share 10 > "$work/$name.par2.log"
  sync
  local pieces par2_mib slice
  pieces=$(find "$work/$name" -name "$name.src.[0-9]*" | wc -l)
  par2_mib=$(du -cb "$work/$name"/*.par2 | tail -1 | awk '{ printf "%.0f", $1 / 1048576 }')
  slice=$(sed -n 's/.*Making PAR2 files: slices of \([0-9]*\) bytes.*/\1/p' "$work/$name.par2.log")
  echo "$name: $pieces pieces, $par2_mib MiB of PAR2 files, slices of $slice bytes"
}

memory_log="$work/time.log"
# Verify exits 0 only for a set it proved whole: anything else fails the bench.
ours() { /usr/bin/time -v -o "$memory_log" "$cli" verify "$work/$1/$1.src.info" > "$work/ours.log"; }
theirs() { par2 verify -q "$work/$1/$1.src.par2"; }

# measure NAME: the warm-up, then the alternating rounds and the report.
measure() {
  local name=$1 p o peak=0
  ours "$name"
  theirs "$name" > /dev/null
  local partiva=() other=()
  for (( round = 1; round <= rounds; ++round )); do
    partiva+=("$(quiet_seconds ours "$name")")
    peak=$(awk -F': ' -v p="$peak" '/Maximum resident set size/ { print ($2 > p) ? $2 : p }' "$memory_log")
    other+=("$(quiet_seconds theirs "$name")")
    echo "  round $round: partiva-cli verify ${partiva[-1]} s, par2 verify ${other[-1]} s"
  done
  p=$(printf '%s\n' "${partiva[@]}" | median) o=$(printf '%s\n' "${other[@]}" | median)
  awk -v n="$name" -v p="$p" -v o="$o" -v k="$peak" 'BEGIN {
    printf "%s: partiva-cli verify %.2f s, par2 verify %.2f s (medians): %.2f x par2 (goal <= 0.5), peak memory %d MiB\n",
           n, p, o, p / o, k / 1024
  }'
}

echo "making 2 GiB of random data in 21 pieces of 100 MiB with PAR2 files..."
make_set big $(( 2 << 30 )) 100M
measure big
rm -rf "$work/big"

echo "making 9,999 pieces of 10 KiB with PAR2 files..."
make_set many $(( 9999 * 10240 )) 10K
measure many
