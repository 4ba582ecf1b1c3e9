#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for N seconds, one after the other,
# each from its seed corpus plus what earlier runs kept, then replays the
# whole corpus once more with the leak checker on (leaks are looked for on
# the replay only: checking during the run repeats every input). Prints the
# inputs run per target and per second. Fails when a target crashed, leaked
# or timed out (the input is kept under BUILD/artifacts/NAME/).
set -uo pipefail
build=$1
seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
# The expression and procedure targets take inputs as long as the engine's
# texts (deeply nested ones included); the others read definition lines.
max_len() {
  case $1 in
    expr|proc) echo 65534 ;;
    *) echo 8192 ;;
  esac
}
# The targets write their inputs as files and sync what they save: in memory
# that costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
status=0
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  log="$build/fuzz_$name.log"
  common=(-timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$name")" -artifact_prefix="$build/artifacts/$name/")
  result=ok
  if ! "$bin" -max_total_time="$seconds" -detect_leaks=0 -print_final_stats=1 "${common[@]}" \
      "$build/corpus/$name" "$seeds/$name" >"$log" 2>&1; then
    result=FAILED
  elif ! "$bin" -runs=0 -detect_leaks=1 "${common[@]}" \
      "$build/corpus/$name" "$seeds/$name" >"$log.replay" 2>&1; then
    result=LEAKED
  fi
  [ "$result" = ok ] || status=1
  execs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  printf '%-11s %-7s %12s inputs %8s inputs/s   (%s)\n' "$name" "$result" "$execs" "$rate" "$log"
done
exit $status
