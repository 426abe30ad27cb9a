#!/usr/bin/env bash
# Stream speed: a split of standard input and a join into standard output,
# each against its peer that verifies nothing.
#   split: tar c DIR | partiva-cli split - --size 100M --name tree.tar
#     against tar c DIR | split -b 100M - tree.tar. (coreutils).
#     Goal: ratio partiva/split at most 1.20.
#   join:  partiva-cli join tree.tar.0001 --stdout | cat > /dev/null, on a set
#     with one recovery piece (each stripe checked against its CRC-32),
#     against cat tree.tar.[0-9]* | cat > /dev/null. Goal: at most 1.30.
# DIR holds 2 GiB of random data in four files. The runs alternate in the
# same session; every output is removed after its run, and every run starts
# with no dirty pages left by the one before. Times until the command
# returned and until a following sync, as in the other bench scripts.
#
# Usage: bench/stream_bench.sh [--memory] [PARTIVA_CLI] [ROUNDS]
#   PARTIVA_CLI  the partiva-cli to measure (default: build/bin/partiva-cli)
#   ROUNDS       runs of each (default: 5)
#   --memory     data and outputs in tmpfs (the program's own cost, no disk)
#   BENCH_DIR    a folder on a real disk with 7 GiB free (default: /var/tmp;
#                with --memory a tmpfs with 5 GiB free, default /dev/shm)
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/bench_lib.sh"
bench_mode "$@"
(( memory )) && shift
cli=${1:-build/bin/partiva-cli}
rounds=${2:-5}

bench_prepare stream-bench "$cli"

echo "making 2 GiB of random data in four files..."
mkdir "$work/tree" "$work/partiva" "$work/split" "$work/set"
for n in 1 2 3 4; do head -c 512M /dev/urandom > "$work/tree/part$n.bin"; done
sync

stream() { tar c -C "$work" tree; }

split_partiva() { stream | "$cli" split - --size 100M --name tree.tar --out "$work/partiva" > /dev/null; }
split_coreutils() { stream | split -b 100M - "$work/split/tree.tar."; }

# One untimed run of each first: the first write after making the data pays
# for memory the host has not backed yet, whichever program comes first.
split_partiva; split_coreutils; rm -f "$work/partiva"/* "$work/split"/*; sync
partiva_times=() other_times=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed split_partiva)")
  rm "$work/partiva"/*; sync
  other_times+=("$(timed split_coreutils)")
  rm "$work/split"/*; sync
  echo "split round $round: partiva ${partiva_times[-1]/ / s, on disk } s; split ${other_times[-1]/ / s, on disk } s"
done
report_times "partiva-cli split -" "split -b 100M -" 1.20

echo "making the set with one recovery piece..."
stream | "$cli" split - --size 100M --name tree.tar --recovery 1 --out "$work/set" > /dev/null
stream > "$work/tree.tar"
pieces=("$work"/set/tree.tar.[0-9]*)
cmp -s "$work/tree.tar" <("$cli" join "${pieces[0]}" --stdout 2> /dev/null) ||
  { echo "stream_bench: the joined stream differs" >&2; exit 1; }
rm "$work/tree.tar"
# The join reads the set and writes nothing: no sync between its runs.
join_partiva() { "$cli" join "${pieces[0]}" --stdout 2> /dev/null | cat > /dev/null; }
join_cat() { cat "${pieces[@]}" | cat > /dev/null; }

join_partiva; join_cat
partiva_times=() other_times=()
for (( round = 1; round <= rounds; ++round )); do
  partiva_times+=("$(timed join_partiva)")
  other_times+=("$(timed join_cat)")
  echo "join round $round: partiva ${partiva_times[-1]%% *} s; cat ${other_times[-1]%% *} s"
done
report_times "partiva-cli join --stdout" "cat | cat" 1.30
