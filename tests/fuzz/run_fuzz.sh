#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for N seconds, one after the other,
# each from its seed corpus plus what earlier runs kept; prints the inputs
# run per target. Fails when a target crashed, leaked or timed out (the
# input is kept under BUILD/artifacts/NAME/).
set -uo pipefail
build=$1
seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
status=0
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  log="$build/fuzz_$name.log"
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
      "$build/corpus/$name" "$seeds/$name" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  execs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  printf '%-11s %-7s %12s inputs   (%s)\n' "$name" "$result" "$execs" "$log"
done
exit $status
