#!/usr/bin/env bash
# Runs one libFuzzer program for a while: run_fuzzer.sh FUZZER SECONDS
# TIMEOUT RSS_MB WORK CORPUS [CRASHES]: an input that takes over TIMEOUT
# seconds or RSS_MB megabytes fails. New inputs go to WORK/corpus; the seed corpus and the
# kept crashes are read, never written. An input that fails is saved under
# WORK/ and its path printed; keep it under tests/fuzz/crashes/<target>/.
# PARTIVA_FUZZ_SECONDS, when set, takes the place of SECONDS.
set -euo pipefail
fuzzer=$1 seconds=${PARTIVA_FUZZ_SECONDS:-$2} timeout=$3 rss_mb=$4 work=$5
shift 5
mkdir -p "$work/corpus"
inputs=("$work/corpus")
for folder in "$@"; do
  [ -d "$folder" ] && inputs+=("$folder")
done
# AddressSanitizer keeps freed memory in a quarantine of up to 256 MB, which
# counts in the process's RSS: a smaller one leaves the RSS limit to what the
# inputs themselves hold.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32"
# A stuck input or a blow-up of memory is a finding too.
exec "$fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_mb" -print_final_stats=1 \
  -artifact_prefix="$work/" "${inputs[@]}"
