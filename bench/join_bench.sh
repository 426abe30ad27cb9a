#!/usr/bin/env bash
# Join speed: partiva-cli join (copy, CRC-32 and the read-back checksum) against
# plain `cat pieces > out` (which verifies nothing), on the pieces of a 2 GiB
# random file cut by coreutils split into 100 MB pieces. Both runs alternate
# in the same session on the same warm pieces; every run starts with no dirty
# pages left by the one before. Goal: ratio partiva/cat at most 1.10.
#
# Usage: bench/join_bench.sh [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 5)
#   BENCH_DIR    a folder on a real disk with 7 GiB free (default: /var/tmp)
set -euo pipefail
export LC_ALL=C

cli=${1:-build/bin/partiva-cli}
rounds=${2:-5}
base=${BENCH_DIR:-/var/tmp}

[[ -x $cli ]] || { echo "join_bench: no partiva-cli at '$cli'" >&2; exit 2; }
fs_type=$(stat -f -c %T "$base")
if [[ $fs_type == tmpfs || $fs_type == ramfs ]]; then
  echo "join_bench: $base is $fs_type, not a disk; set BENCH_DIR" >&2
  exit 2
fi
avail_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if (( avail_kb < 7 * 1024 * 1024 )); then
  echo "join_bench: $base has less than 7 GiB free" >&2
  exit 2
fi

work=$(mktemp -d "$base/partiva-join-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "folder: $work ($fs_type, $(df -Ph "$base" | awk 'NR == 2 { print $1 }'))"

echo "making 2 GiB of random data and its pieces..."
head -c 2G /dev/urandom > "$work/data.bin"
split -b 100M -d -a 4 --numeric-suffixes=1 "$work/data.bin" "$work/data.bin."
pieces=("$work"/data.bin.[0-9]*)
echo "pieces: ${#pieces[@]}"
mkdir "$work/partiva" "$work/cat"
sync

run_partiva() { "$cli" join "${pieces[0]}" --out "$work/partiva" > /dev/null; }
run_cat() { cat "${pieces[@]}" > "$work/cat/data.bin"; }

# Seconds taken by the command; the output it made is removed afterwards,
# once its data has reached the disk, so no run pays for another's writeback.
timed() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

partiva_times=() cat_times=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed run_partiva)")
  cmp -s "$work/data.bin" "$work/partiva/data.bin" || { echo "join_bench: partiva output differs" >&2; exit 1; }
  rm "$work/partiva/data.bin"; sync
  cat_times+=("$(timed run_cat)")
  rm "$work/cat/data.bin"; sync
  echo "round $round: partiva ${partiva_times[-1]} s, cat ${cat_times[-1]} s"
done

partiva_median=$(printf '%s\n' "${partiva_times[@]}" | median)
cat_median=$(printf '%s\n' "${cat_times[@]}" | median)
awk -v p="$partiva_median" -v c="$cat_median" 'BEGIN {
  printf "median partiva-cli join: %.3f s (%.0f MiB/s)\n", p, 2048 / p
  printf "median cat:              %.3f s (%.0f MiB/s)\n", c, 2048 / c
  printf "ratio partiva/cat:       %.2f (goal <= 1.10)\n", p / c
}'
