#!/usr/bin/env bash
# What recovery pieces cost, on a 2 GiB random file in 21 pieces of 100 MB:
#  1. split --recovery 2 against the same split without recovery pieces
#     (goal: ratio at most 1.30), with the peak memory of the split with
#     recovery pieces against its budget: the 100 MB buffer, 32 MB and one
#     stripe (1 MiB) per recovery piece;
#  2. a join that rebuilds one missing piece of the 21 against a join of the
#     complete set (goal: at most 1.50);
#  3. repair of one missing piece against reading the whole set once
#     (`cat` of every piece to /dev/null; goal: at most 1.00).
# Runs alternate pair by pair after an untimed warm-up of each, each output
# removed right after its run.
#
# Usage: bench/recovery_bench.sh [--memory] [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 5)
#   --memory     everything in tmpfs (BENCH_DIR, default /dev/shm)
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/bench_lib.sh"
bench_mode "$@"
(( memory )) && shift
cli=${1:-build/bin/partiva-cli}
rounds=${2:-5}

need_gnu_time
bench_prepare recovery-bench "$cli"

echo "making 2 GiB of random data..."
head -c 2G /dev/urandom > "$work/data.bin"
mkdir "$work/plain" "$work/rec" "$work/set" "$work/out"
sync

memory_log="$work/time.log"
split_plain() { "$cli" split "$work/data.bin" --size 100M --out "$work/plain" > /dev/null; }
split_recovery() {
  /usr/bin/time -v -o "$memory_log" "$cli" split "$work/data.bin" --size 100M --recovery 2 --out "$work/rec" > /dev/null
}

echo "1. split --recovery 2 against split"
split_recovery; split_plain; rm -f "$work"/rec/* "$work"/plain/*; sync
partiva_times=() other_times=() peaks=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed split_recovery)")
  peaks+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$memory_log")")
  rm -f "$work"/rec/*; sync
  other_times+=("$(timed split_plain)")
  rm -f "$work"/plain/*; sync
  echo "round $round: with recovery ${partiva_times[-1]%% *} s (peak ${peaks[-1]} KiB), without ${other_times[-1]%% *} s"
done
report_times "split --recovery 2" "split" 1.30
echo "peak memory: $(printf '%s\n' "${peaks[@]}" | sort -n | tail -1) KiB (budget $(( (100 * 1000 * 1000 + 32 * 1024 * 1024 + 2 * 1024 * 1024) / 1024 )) KiB)"

# The set the joins and repairs start from, with its two recovery pieces.
"$cli" split "$work/data.bin" --size 100M --recovery 2 --out "$work/set" > /dev/null
cp "$work/set/data.bin.0007" "$work/piece7"
join_set() { "$cli" join "$work/set/data.bin.0001" --out "$work/out" > /dev/null; }
# The piece is taken away before each timed join that rebuilds it and put
# back after it.
echo "2. join rebuilding one missing piece of 21 against a join of the complete set"
rm -f "$work/set/data.bin.0007"; join_set; cp "$work/piece7" "$work/set/data.bin.0007"
join_set; rm -f "$work"/out/*; sync
partiva_times=() other_times=()
for (( round = 1; round <= rounds; ++round )); do
  rm -f "$work/set/data.bin.0007"; sync
  partiva_times+=("$(timed join_set)")
  cp "$work/piece7" "$work/set/data.bin.0007"
  cmp -s "$work/out/data.bin" "$work/data.bin" || { echo "recovery_bench: rebuilt join differs" >&2; exit 1; }
  rm -f "$work"/out/*; sync
  other_times+=("$(timed join_set)")
  rm -f "$work"/out/*; sync
  echo "round $round: rebuilding ${partiva_times[-1]%% *} s, complete ${other_times[-1]%% *} s"
done
report_times "join rebuilding" "join" 1.50

if "$cli" --help 2>&1 | grep -q repair; then
  echo "3. repair of one missing piece against reading the set once"
  repair_one() { rm -f "$work/set/data.bin.0007"; "$cli" repair "$work/set/data.bin.info" > /dev/null; }
  read_set() { cat "$work"/set/data.bin.[0-9]* "$work"/set/data.bin.rec* > /dev/null; }
  repair_one; read_set
  partiva_times=() other_times=()
  for (( round = 1; round <= rounds; ++round )); do
    partiva_times+=("$(timed repair_one)")
    cmp -s "$work/set/data.bin.0007" "$work/piece7" || { echo "recovery_bench: repaired piece differs" >&2; exit 1; }
    other_times+=("$(timed read_set)")
    echo "round $round: repair ${partiva_times[-1]%% *} s, reading the set ${other_times[-1]%% *} s"
  done
  report_times "repair" "cat of the set" 1.00
fi
