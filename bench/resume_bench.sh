#!/usr/bin/env bash
# Resume: a split on the disk into pieces of 1 GiB (default 16 GiB), killed
# with SIGKILL once about 90% of it is proved (when its piece at 90% begins),
# then resumed with --resume, the re-proof of every kept piece from the disk
# included, against a full split of the same source. Goal: the resume takes
# at most 0.6 x the full split. Then the journal's cost to a split that
# never stops (goal: at most 1%): the same split with its journal and without
# it (PARTIVA_BENCH_WITHOUT_JOURNAL, which only this script sets; or
# BASELINE_CLI, a partiva-cli of the commit before the journal), one untimed
# run of each, then JOURNAL_ROUNDS alternating runs each, each output removed
# right after its run; medians, best and the load average.
#
# Usage: bench/resume_bench.sh [PARTIVA_CLI]
#   PARTIVA_CLI   the partiva-cli to measure (default: build/bin/partiva-cli)
#   RESUME_GIB    the source size in GiB (default: 16)
#   BASELINE_CLI  a partiva-cli of the commit before the journal (optional)
#   JOURNAL_ROUNDS  the timed runs of each for the journal's cost (default: 7)
#   JOURNAL_ONLY  set: measure only the journal's cost
#   BENCH_DIR     a folder on a real disk with room for two copies of the
#                 source (default: /var/tmp)
set -euo pipefail
export LC_ALL=C

cli=${1:-build/bin/partiva-cli}
gib=${RESUME_GIB:-16}
base=${BENCH_DIR:-/var/tmp}
[[ -x $cli ]] || { echo "resume_bench: no partiva-cli at '$cli'" >&2; exit 2; }
avail_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if (( avail_kb < (2 * gib + 2) * 1024 * 1024 )); then
  echo "resume_bench: $base has less than $((2 * gib + 2)) GiB free for the $gib GiB source" >&2
  exit 2
fi
work=$(mktemp -d "$base/partiva-resume.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
echo "making $gib GiB of random data in $work..."
head -c "${gib}G" /dev/urandom > "$work/data.bin"
sync

seconds_of() { local start end; start=$(date +%s.%N); "$@" > "$work/log" || return 1; end=$(date +%s.%N); awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'; }
clear_out() { rm -rf "$work/out"; mkdir "$work/out"; sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }
full_split() { "${1:-$cli}" split "$work/data.bin" --size 1G --out "$work/out"; }

if [[ -z ${JOURNAL_ONLY:-} ]]; then
# The piece whose start stands at about 90% of the source.
kill_piece=$(( (gib * 9 + 9) / 10 ))
(( kill_piece > gib )) && kill_piece=$gib
name=$(printf 'data.bin.%04d' "$kill_piece")

clear_out
full=$(seconds_of full_split)
echo "full split: $full s"

clear_out
"$cli" split "$work/data.bin" --size 1G --out "$work/out" > "$work/killed.log" 2>/dev/null &
pid=$!
until grep -q "Writing $name" "$work/killed.log"; do sleep 0.05; done
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
echo "killed as $name began ($(( kill_piece - 1 )) of $gib pieces proved)"
sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
resume=$(seconds_of "$cli" split "$work/data.bin" --size 1G --out "$work/out" --resume)
grep -q "split SUCCESSFUL" "$work/log" || { echo "resume_bench: the resume did not succeed" >&2; cat "$work/log" >&2; exit 1; }
"$cli" verify "$work/out/data.bin.info" > /dev/null || { echo "resume_bench: the resumed set does not verify" >&2; exit 1; }
echo "resume: $resume s"
awk -v r="$resume" -v f="$full" 'BEGIN { printf "resume / full split: %.2f (goal at most 0.60)\n", r / f }'

fi

# The split that never stops, with the journal and without it.
without_journal() {
  if [[ -n ${BASELINE_CLI:-} ]]; then full_split "$BASELINE_CLI"
  else PARTIVA_BENCH_WITHOUT_JOURNAL=1 full_split "$cli"; fi
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rounds=${JOURNAL_ROUNDS:-7}
clear_out; full_split > /dev/null
clear_out; without_journal > /dev/null
with=() without=()
for round in $(seq "$rounds"); do
  clear_out; with+=("$(seconds_of full_split)")
  clear_out; without+=("$(seconds_of without_journal)")
  echo "round $round: with the journal ${with[-1]} s, without ${without[-1]} s (load $(cut -d' ' -f1-3 /proc/loadavg))"
done
clear_out
med_with=$(printf '%s\n' "${with[@]}" | median)
med_without=$(printf '%s\n' "${without[@]}" | median)
best_with=$(printf '%s\n' "${with[@]}" | sort -n | head -1)
best_without=$(printf '%s\n' "${without[@]}" | sort -n | head -1)
awk -v w="$med_with" -v o="$med_without" -v bw="$best_with" -v bo="$best_without" -v n="$rounds" 'BEGIN {
  printf "journal cost, median of %d: %.2f s against %.2f s, %+.1f%%; best: %.2f s against %.2f s, %+.1f%% (goal at most 1%%)\n",
         n, w, o, (w / o - 1) * 100, bw, bo, (bw / bo - 1) * 100 }'
