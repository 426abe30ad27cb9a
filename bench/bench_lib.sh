# Shared by the comparison scripts; sourced, not run.

# bench_mode "$@": memory=1 and one argument less when the first is --memory.
# In memory, source and outputs live in tmpfs (BENCH_DIR, default /dev/shm):
# no disk write-back hides the program's own cost.
memory=0
bench_mode() { [[ ${1:-} == --memory ]] && memory=1; return 0; }

# need_gnu_time: GNU time, for the peak-memory figures.
need_gnu_time() {
  if [[ ! -x /usr/bin/time ]]; then
    echo "installing GNU time for the peak-memory figure..."
    apt-get install -y -qq time > /dev/null
  fi
}

# need_par2 NAME: par2 on the path, for the scripts that measure against it.
need_par2() {
  command -v par2 > /dev/null || { echo "$1: no par2 (scripts/setup installs it)" >&2; exit 2; }
}

# bench_prepare NAME CLI: checks the partiva-cli to measure and the folder
# under BENCH_DIR (default /var/tmp, in memory /dev/shm), then makes the folder
# $work, removed on exit.
bench_prepare() {
  local name=$1 cli=$2 base=${BENCH_DIR:-/var/tmp} need_gib=7
  (( memory )) && base=${BENCH_DIR:-/dev/shm} need_gib=5
  [[ -x $cli ]] || { echo "$name: no partiva-cli at '$cli'" >&2; exit 2; }
  local fs_type
  fs_type=$(stat -f -c %T "$base")
  local in_memory=0
  [[ $fs_type == tmpfs || $fs_type == ramfs ]] && in_memory=1
  if (( in_memory != memory )); then
    echo "$name: $base is $fs_type; $( (( memory )) && echo '--memory needs a tmpfs' || echo 'not a disk') there: set BENCH_DIR" >&2
    exit 2
  fi
  local avail_kb
  avail_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
  if (( avail_kb < need_gib * 1024 * 1024 )); then
    echo "$name: $base has less than $need_gib GiB free" >&2
    exit 2
  fi
  work=$(mktemp -d "$base/partiva-$name.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "folder: $work ($fs_type, $(df -Ph "$base" | awk 'NR == 2 { print $1 }'))"
}

# "<seconds until the command returned> <seconds until its data was on disk>".
timed() {
  local start=$EPOCHREALTIME
  "$@"
  local returned=$EPOCHREALTIME
  sync
  local synced=$EPOCHREALTIME
  awk -v s="$start" -v r="$returned" -v d="$synced" 'BEGIN { printf "%.3f %.3f\n", r - s, d - s }'
}

# quiet_seconds COMMAND...: the seconds until the command returned, its output dropped.
quiet_seconds() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", e - s }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | median; }
column_best() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | sort -n | head -1; }

# compare_report WHAT PARTIVA_LABEL OTHER_LABEL PARTIVA_SECONDS OTHER_SECONDS [GOAL] (of 2 GiB)
compare_report() {
  awk -v w="$1" -v pl="$2" -v ol="$3" -v p="$4" -v o="$5" -v g="${6:-1.10}" 'BEGIN {
    printf "%s: %s %.3f s (%.0f MiB/s), %s %.3f s (%.0f MiB/s), ratio %.2f (goal <= %s)\n",
           w, pl, p, 2048 / p, ol, o, 2048 / o, p / o, g
  }'
}

# report_times PARTIVA_LABEL OTHER_LABEL [GOAL]: medians and fastest runs of the arrays
# partiva_times and other_times. In a virtual machine whose memory the host backs
# lazily, single runs can take several times their usual time; the fastest run
# of each is the steadiest figure.
report_times() {
  local c
  for c in 1 2; do
    local what="median until return "
    (( c == 2 )) && what="median until on disk"
    compare_report "$what" "$1" "$2" "$(column_median $c "${partiva_times[@]}")" "$(column_median $c "${other_times[@]}")" "${3:-}"
  done
  compare_report "best until return   " "$1" "$2" "$(column_best 1 "${partiva_times[@]}")" "$(column_best 1 "${other_times[@]}")" "${3:-}"
  compare_report "best until on disk  " "$1" "$2" "$(column_best 2 "${partiva_times[@]}")" "$(column_best 2 "${other_times[@]}")" "${3:-}"
}
