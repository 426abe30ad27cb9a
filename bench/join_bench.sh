#!/usr/bin/env bash
# Join speed: partiva-cli join (copy, CRC-32 and the read-back checksum) against
# plain `cat pieces > out` (which verifies nothing), on the pieces of a 2 GiB
# random file cut by coreutils split into 100 MB pieces. Both runs alternate
# in the same session on the same warm pieces; every run starts with no dirty
# pages left by the one before. Two times per run: until the command returns
# (its data may still sit in the page cache) and until a following sync has
# put the data on the disk. Goal: ratio partiva/cat at most 1.10.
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

# Each output is removed once its data is on disk, so no run pays for the
# writeback of another.
partiva_times=() cat_times=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed run_partiva)")
  cmp -s "$work/data.bin" "$work/partiva/data.bin" || { echo "join_bench: partiva output differs" >&2; exit 1; }
  rm "$work/partiva/data.bin"; sync
  cat_times+=("$(timed run_cat)")
  rm "$work/cat/data.bin"; sync
  echo "round $round: partiva ${partiva_times[-1]/ / s, on disk } s; cat ${cat_times[-1]/ / s, on disk } s"
done

column_median() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | median; }
report() {
  local what=$1 p=$2 c=$3
  awk -v w="$what" -v p="$p" -v c="$c" 'BEGIN {
    printf "%s: partiva-cli join %.3f s (%.0f MiB/s), cat %.3f s (%.0f MiB/s), ratio %.2f (goal <= 1.10)\n",
           w, p, 2048 / p, c, 2048 / c, p / c
  }'
}
report "median until return " "$(column_median 1 "${partiva_times[@]}")" "$(column_median 1 "${cat_times[@]}")"
report "median until on disk" "$(column_median 2 "${partiva_times[@]}")" "$(column_median 2 "${cat_times[@]}")"
