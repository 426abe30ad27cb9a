#!/usr/bin/env bash
# Scale: seconds per GiB of partiva-cli split (pieces of 1 GiB, the default
# 100 MB buffer) against coreutils `split -b 1G` for sources of 1, 4 and
# 32 GiB on the disk, and the bytes each run read from the disk (from
# /proc/diskstats). The cost per GiB must stay flat: the proof of a piece is
# taken while the piece is still in the page cache, so even a source larger
# than what the cache keeps beside it is read from the disk once, and the
# pieces never. The small sources start in the page cache (best of 3
# alternating runs after an untimed warm-up of each); the largest is run once
# each, as it takes minutes and as much disk as two copies of it. Times until
# the command returns and until a following sync has put the pieces on disk.
#
# Usage: bench/scale_bench.sh [PARTIVA_CLI]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   SCALE_GIB    the source sizes in GiB (default: "1 4 32")
#   BENCH_DIR    a folder on a real disk with room for two copies of the
#                largest source (default: /var/tmp)
set -euo pipefail
export LC_ALL=C

cli=${1:-build/bin/partiva-cli}
base=${BENCH_DIR:-/var/tmp}
source "$(dirname "$0")/bench_lib.sh"
[[ -x $cli ]] || { echo "scale_bench: no partiva-cli at '$cli'" >&2; exit 2; }
disk=$(basename "$(findmnt -n -o SOURCE --target "$base")")
disk_read_bytes() { awk -v d="$disk" '$3 == d { print $6 * 512 }' /proc/diskstats; }
echo "folder: $base (disk $disk)"

# "<seconds until return> <seconds until on disk> <GiB read from the disk>"
measured() {
  local before after
  before=$(disk_read_bytes)
  local times
  times=$(timed "$@")
  after=$(disk_read_bytes)
  echo "$times $(awk -v b="$before" -v a="$after" 'BEGIN { printf "%.2f", (a - b) / 2^30 }')"
}

rows=()
for gib in ${SCALE_GIB:-1 4 32}; do
  avail_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
  if (( avail_kb < (2 * gib + 2) * 1024 * 1024 )); then
    echo "scale_bench: $base has less than $((2 * gib + 2)) GiB free for the $gib GiB source" >&2
    exit 2
  fi
  work=$(mktemp -d "$base/partiva-scale.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/partiva" "$work/split"
  echo "making $gib GiB of random data..."
  head -c "${gib}G" /dev/urandom > "$work/data.bin"
  sync
  run_partiva() { "$cli" split "$work/data.bin" --size 1G --out "$work/partiva" > /dev/null; }
  run_split() { split -b 1G "$work/data.bin" "$work/split/data.bin."; }
  rounds=3
  if (( gib >= 32 )); then
    rounds=1
  else
    run_partiva; run_split; rm -f "$work/partiva"/* "$work/split"/*; sync
  fi
  partiva_runs=() split_runs=()
  for (( round = 1; round <= rounds; ++round )); do
    partiva_runs+=("$(measured run_partiva)")
    rm -f "$work/partiva"/*; sync
    split_runs+=("$(measured run_split)")
    rm -f "$work/split"/*; sync
    echo "$gib GiB round $round: partiva ${partiva_runs[-1]}; split ${split_runs[-1]} (s, s on disk, GiB read)"
  done
  best() { printf '%s\n' "$@" | sort -n | head -1; }
  p=$(best "${partiva_runs[@]}") s=$(best "${split_runs[@]}")
  rows+=("$(awk -v g="$gib" -v p="$p" -v s="$s" 'BEGIN {
    split(p, a, " "); split(s, b, " ")
    printf "| %d GiB | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f / %.1f |", g, a[1], b[1], a[1] / g, b[1] / g,
           a[1] / b[1], a[2] / g, b[2] / g, a[3], b[3]
  }')")
  rm -rf "$work"
  trap - EXIT
done

echo
echo "| source | partiva s | split s | partiva s/GiB | split s/GiB | ratio | partiva s/GiB on disk | split s/GiB on disk | GiB read from disk (partiva / split) |"
echo "|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
