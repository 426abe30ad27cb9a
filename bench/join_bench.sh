#!/usr/bin/env bash
# Join speed: partiva-cli join (copy, CRC-32 and the read-back checksum) against
# plain `cat pieces > out` (which verifies nothing), on the pieces of a 2 GiB
# random file cut by coreutils split into 100 MB pieces. Both runs alternate
# in the same session on the same warm pieces; every run starts with no dirty
# pages left by the one before. Two times per run: until the command returns
# (its data may still sit in the page cache) and until a following sync has
# put the data on the disk. Goal: ratio partiva/cat at most 1.10.
#
# Usage: bench/join_bench.sh [--memory] [PARTIVA_CLI] [ROUNDS]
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

bench_prepare join-bench "$cli"

echo "making 2 GiB of random data and its pieces..."
head -c 2G /dev/urandom > "$work/data.bin"
split -b 100M -d -a 4 --numeric-suffixes=1 "$work/data.bin" "$work/data.bin."
pieces=("$work"/data.bin.[0-9]*)
echo "pieces: ${#pieces[@]}"
mkdir "$work/partiva" "$work/cat"
sync

run_partiva() { "$cli" join "${pieces[0]}" --out "$work/partiva" > /dev/null; }
run_cat() { cat "${pieces[@]}" > "$work/cat/data.bin"; }

# Each output is removed once its data is on disk, so no run pays for the
# writeback of another.
# One untimed run of each first: the first write after making the data pays
# for memory the host has not backed yet, whichever program comes first.
run_partiva; run_cat; rm -f "$work/partiva/data.bin" "$work/cat/data.bin"; sync
partiva_times=() other_times=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed run_partiva)")
  cmp -s "$work/data.bin" "$work/partiva/data.bin" || { echo "join_bench: partiva output differs" >&2; exit 1; }
  rm "$work/partiva/data.bin"; sync
  other_times+=("$(timed run_cat)")
  rm "$work/cat/data.bin"; sync
  echo "round $round: partiva ${partiva_times[-1]/ / s, on disk } s; cat ${other_times[-1]/ / s, on disk } s"
done

report_times "partiva-cli join" "cat"
