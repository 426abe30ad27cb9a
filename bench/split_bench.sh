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
# Usage: bench/split_bench.sh [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 5)
#   BENCH_DIR    a folder on a real disk with 7 GiB free (default: /var/tmp)
set -euo pipefail
export LC_ALL=C

cli=${1:-build/bin/partiva-cli}
rounds=${2:-5}
base=${BENCH_DIR:-/var/tmp}

[[ -x $cli ]] || { echo "split_bench: no partiva-cli at '$cli'" >&2; exit 2; }
if [[ ! -x /usr/bin/time ]]; then
  echo "installing GNU time for the peak-memory figure..."
  apt-get install -y -qq time > /dev/null
fi
fs_type=$(stat -f -c %T "$base")
if [[ $fs_type == tmpfs || $fs_type == ramfs ]]; then
  echo "split_bench: $base is $fs_type, not a disk; set BENCH_DIR" >&2
  exit 2
fi
avail_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if (( avail_kb < 7 * 1024 * 1024 )); then
  echo "split_bench: $base has less than 7 GiB free" >&2
  exit 2
fi

work=$(mktemp -d "$base/partiva-split-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "folder: $work ($fs_type, $(df -Ph "$base" | awk 'NR == 2 { print $1 }'))"

echo "making 2 GiB of random data..."
head -c 2G /dev/urandom > "$work/data.bin"
mkdir "$work/partiva" "$work/split"
sync
cat "$work/data.bin" > /dev/null  # both start from a source in the page cache

memory_log="$work/time.log"
run_partiva() { /usr/bin/time -v -o "$memory_log" "$cli" split "$work/data.bin" --out "$work/partiva" > /dev/null; }
run_split() { split -b 100M "$work/data.bin" "$work/split/data.bin."; }

# "<seconds until the command returned> <seconds until its data was on disk>".
timed() {
  local start=$EPOCHREALTIME
  "$@"
  local returned=$EPOCHREALTIME
  sync
  local synced=$EPOCHREALTIME
  awk -v s="$start" -v r="$returned" -v d="$synced" 'BEGIN { printf "%.3f %.3f\n", r - s, d - s }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The pieces of each run are removed once on disk, so no run pays for the
# writeback of another.
partiva_times=() split_times=() peaks=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed run_partiva)")
  peaks+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$memory_log")")
  cat "$work/partiva"/data.bin.[0-9]* | cmp -s - "$work/data.bin" || { echo "split_bench: partiva pieces differ" >&2; exit 1; }
  rm -f "$work/partiva"/*; sync
  split_times+=("$(timed run_split)")
  rm -f "$work/split"/*; sync
  echo "round $round: partiva ${partiva_times[-1]/ / s, on disk } s (peak ${peaks[-1]} KiB);" \
       "split ${split_times[-1]/ / s, on disk } s"
done

column_median() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | median; }
report() {
  local what=$1 p=$2 s=$3
  awk -v w="$what" -v p="$p" -v s="$s" 'BEGIN {
    printf "%s: partiva-cli split %.3f s (%.0f MiB/s), split -b 100M %.3f s (%.0f MiB/s), ratio %.2f (goal <= 1.10)\n",
           w, p, 2048 / p, s, 2048 / s, p / s
  }'
}
column_best() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | sort -n | head -1; }
report "median until return " "$(column_median 1 "${partiva_times[@]}")" "$(column_median 1 "${split_times[@]}")"
report "median until on disk" "$(column_median 2 "${partiva_times[@]}")" "$(column_median 2 "${split_times[@]}")"
# In a virtual machine whose memory the host backs lazily, single runs can take
# several times their usual time; the fastest run of each is the steadiest figure.
report "best until return   " "$(column_best 1 "${partiva_times[@]}")" "$(column_best 1 "${split_times[@]}")"
report "best until on disk  " "$(column_best 2 "${partiva_times[@]}")" "$(column_best 2 "${split_times[@]}")"
peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
budget=$(( (100 + 32) * 1024 ))
echo "peak memory of partiva-cli split: $peak KiB (budget $budget KiB: 100 MiB buffer + 32 MiB)" \
     "$( (( peak <= budget )) && echo within || echo OVER)"
