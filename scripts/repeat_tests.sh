#!/usr/bin/env bash
# Runs the whole suite of a built tree again and again as scripts/test.sh runs it, and prints for
# every failing run each failing test with its failure messages; the last line counts the runs.
# Usage: scripts/repeat_tests.sh [-l loops] [runs [build-dir]]
#   -l loops  keeps that many busy shell loops running beside the suite, as on a loaded machine
# runs: 10 unless given; build-dir: TRELVANO_BUILD_DIR or build/. TRELVANO_TEST_JOBS sets how many
# tests run at once. The CTest output and log of every failing run stay in build-dir/Testing/repeat/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
loops=0
while getopts "l:" option; do
  case $option in
    l) loops=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
runs=${1:-10}
build=$(cd "${2:-${TRELVANO_BUILD_DIR:-$root/build}}" && pwd)
kept=$build/Testing/repeat
rm -rf "$kept"
mkdir -p "$kept"

busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_busy EXIT
for ((i = 0; i < loops; i++)); do
  while :; do :; done &
  busy+=("$!")
done

# The failure messages of one test in a CTest log: GoogleTest's failure reports and Qt Test's
# FAIL! lines with their locations; the end of its output when it has none (a crash, a timeout).
failure_messages() {
  awk -v test="$2" '
    !inside && $2 == "Test:" && $3 == test { inside = 1; next }
    !inside { next }
    /^<end of output>$/ {
      if (!found) for (i = (n > 15 ? n - 15 : 0); i < n; i++) print "    " last[i % 15]
      exit
    }
    { last[n++ % 15] = $0 }
    block && /^\[/ { block = 0 }
    /^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$/ { print "    " $0; found = 1 }
    / Failure$|^FAIL! / { block = 1; found = 1 }
    block { print "    " $0 }
    /^   Loc: / { block = 0 }
  ' "$1"
}

passed=0
failed=0
for ((run = 1; run <= runs; run++)); do
  output=$kept/run-$run.out
  if bash "$root/scripts/run_tests.sh" "$build" >"$output" 2>&1; then
    passed=$((passed + 1))
    rm -f "$output"
    continue
  fi
  failed=$((failed + 1))
  log=$kept/run-$run.log
  cp "$build/Testing/Temporary/LastTest.log" "$log" 2>/dev/null || true
  echo "Run $run failed:"
  # CTest's list of the failed tests: "<number> - <name> [# parameter] (<status>)".
  tests=$(awk '
    /^The following tests FAILED:$/ { listing = 1; next }
    listing && match($0, /\([^()]*\)$/) { print $3, substr($0, RSTART + 1, RLENGTH - 2); next }
    { listing = 0 }
  ' "$output")
  if [[ -z $tests ]]; then
    tail -n 10 "$output" | sed 's/^/    /'  # the suite did not run to its end
  fi
  while read -r test status; do
    [[ -n $test ]] || continue
    echo "  $test ($status)"
    if [[ -f $log ]]; then failure_messages "$log" "$test"; fi
  done <<<"$tests"
done
echo "$passed passed, $failed failed"
