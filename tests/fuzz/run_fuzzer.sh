#!/usr/bin/env bash
# Runs one libFuzzer program for a while: run_fuzzer.sh FUZZER SECONDS WORK
# CORPUS [CRASHES]. New inputs go to WORK/corpus; the seed corpus and the
# kept crashes are read, never written. An input that fails is saved under
# WORK/ and its path printed; keep it under tests/fuzz/crashes/<target>/.
# PARTIVA_FUZZ_SECONDS, when set, takes the place of SECONDS.
set -euo pipefail
fuzzer=$1 seconds=${PARTIVA_FUZZ_SECONDS:-$2} work=$3
shift 3
mkdir -p "$work/corpus"
inputs=("$work/corpus")
for folder in "$@"; do
  [ -d "$folder" ] && inputs+=("$folder")
done
# A stuck input or a blow-up of memory is a finding too.
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "${inputs[@]}"
