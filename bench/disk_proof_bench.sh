#!/usr/bin/env bash
# Proof from the disk: partiva-cli split --from-disk (each piece flushed, its
# cached pages dropped, then read back from the disk and checksummed) against
# doing the same by hand: coreutils `split -b 100M`, `sync`, dropping the
# pieces' cached pages (dd iflag=nocache) and a CRC-32 of every piece (Python's
# zlib, the fastest CRC at hand in the base system). Also the default split
# (pieces flushed before the verdict, read back from the cache) against
# `split -b 100M && sync`. 2 GiB of random data, runs alternating, the pieces
# of each run removed and synced away before the next.
#
# Usage: bench/disk_proof_bench.sh [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 3)
#   BENCH_DIR    a folder on a real disk with 7 GiB free (default: /var/tmp)
set -euo pipefail
export LC_ALL=C

cli=${1:-build/bin/partiva-cli}
rounds=${2:-3}
source "$(dirname "$0")/bench_lib.sh"
bench_prepare disk-proof-bench "$cli"

echo "making 2 GiB of random data..."
head -c 2G /dev/urandom > "$work/data.bin"
mkdir "$work/partiva" "$work/split"
sync
cat "$work/data.bin" > /dev/null

crc_by_hand() {
  python3 -c '
import sys, zlib
for path in sys.argv[1:]:
    crc = 0
    with open(path, "rb", buffering=0) as f:
        while block := f.read(1 << 22):
            crc = zlib.crc32(block, crc)
    print("%08X %s" % (crc, path))' "$@"
}
run_partiva() { "$cli" split "$work/data.bin" --size 100M --out "$work/partiva" > /dev/null; }
run_partiva_disk() { "$cli" split "$work/data.bin" --size 100M --out "$work/partiva" --from-disk > /dev/null; }
run_split_sync() { split -b 100M "$work/data.bin" "$work/split/data.bin." && sync; }
run_split_by_hand() {
  run_split_sync
  for piece in "$work/split"/data.bin.*; do dd if="$piece" iflag=nocache count=0 status=none; done
  crc_by_hand "$work/split"/data.bin.* > /dev/null
}
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", e - s }'
  rm -f "$work/partiva"/* "$work/split"/*
  sync
}
best() { printf '%s\n' "$@" | sort -n | head -1; }
ratio() { awk -v w="$1" -v a="$2" -v b="$3" -v al="$4" -v bl="$5" 'BEGIN { printf "%s: %s %.3f s, %s %.3f s, ratio %.2f\n", w, al, a, bl, b, a / b }'; }

seconds run_partiva > /dev/null; seconds run_split_sync > /dev/null  # untimed warm-up
seconds run_partiva_disk > /dev/null; seconds run_split_by_hand > /dev/null
flushed=() synced=() from_disk=() by_hand=()
for (( round = 1; round <= rounds; ++round )); do
  flushed+=("$(seconds run_partiva)")
  synced+=("$(seconds run_split_sync)")
  from_disk+=("$(seconds run_partiva_disk)")
  by_hand+=("$(seconds run_split_by_hand)")
  echo "round $round: split ${flushed[-1]} s, split && sync ${synced[-1]} s;" \
       "split --from-disk ${from_disk[-1]} s, by hand ${by_hand[-1]} s"
done
ratio "fastest, on disk       " "$(best "${flushed[@]}")" "$(best "${synced[@]}")" "partiva-cli split" "split -b 100M && sync"
ratio "fastest, proof off disk" "$(best "${from_disk[@]}")" "$(best "${by_hand[@]}")" "partiva-cli split --from-disk" \
  "split, sync, drop, CRC by hand"
