#!/usr/bin/env bash
# Split speed: partiva-cli split with its defaults (copy, CRC-32 while reading,
# the read-back checksum of every piece, the manifest) against coreutils
# `split -b 100M` (which verifies nothing), on a 2 GiB random file. Both runs
# alternate in the same session on the same warm source; every run starts
# with no dirty pages left by the one before. Two times per run: until the
# command returns (its pieces may still sit in the page cache) and until a
# following sync has put them on the disk. Goal: ratio partiva/split at most
# 1.10. Also partiva-cli's peak memory against its budget: the 100 MB transfer
# buffer plus 32 MB.
#
# Usage: bench/split_bench.sh [--memory] [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 5)
#   --memory     source and outputs in tmpfs (the program's own cost, no disk)
#   BENCH_DIR    a folder on a real disk with 7 GiB free (default: /var/tmp;
#                with --memory a tmpfs with 5 GiB free, default /dev/shm)
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/bench_lib.sh"
bench_mode "$@"
(( memory )) && shift
cli=${1:-build/bin/partiva-cli}
rounds=${2:-5}

need_gnu_time
bench_prepare split-bench "$cli"

echo "making 2 GiB of random data..."
head -c 2G /dev/urandom > "$work/data.bin"
mkdir "$work/partiva" "$work/split"
sync
cat "$work/data.bin" > /dev/null  # both start from a source in the page cache

memory_log="$work/time.log"
run_partiva() { /usr/bin/time -v -o "$memory_log" "$cli" split "$work/data.bin" --out "$work/partiva" > /dev/null; }
run_split() { split -b 100M "$work/data.bin" "$work/split/data.bin."; }

# The pieces of each run are removed once on disk, so no run pays for the
# writeback of another.
# One untimed run of each first: the first write after making the data pays
# for memory the host has not backed yet, whichever program comes first.
run_partiva; run_split; rm -f "$work/partiva"/* "$work/split"/*; sync
partiva_times=() other_times=() peaks=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed run_partiva)")
  peaks+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$memory_log")")
  cat "$work/partiva"/data.bin.[0-9]* | cmp -s - "$work/data.bin" || { echo "split_bench: partiva pieces differ" >&2; exit 1; }
  rm -f "$work/partiva"/*; sync
  other_times+=("$(timed run_split)")
  rm -f "$work/split"/*; sync
  echo "round $round: partiva ${partiva_times[-1]/ / s, on disk } s (peak ${peaks[-1]} KiB);" \
       "split ${other_times[-1]/ / s, on disk } s"
done

report_times "partiva-cli split" "split -b 100M"
peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
budget=$(( (100 + 32) * 1024 ))
echo "peak memory of partiva-cli split: $peak KiB (budget $budget KiB: 100 MiB buffer + 32 MiB)" \
     "$( (( peak <= budget )) && echo within || echo OVER)"
