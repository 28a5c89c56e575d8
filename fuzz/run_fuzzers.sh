#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side, each on a core of
# its own for a bounded time, starting from its committed seed corpus.
# Prints the executions per target and fails when a target finds a crash, a
# broken property or a hang.
#
#   fuzz/run_fuzzers.sh [SECONDS [TARGET...]]
#
# SECONDS defaults to 30 per target (or FUZZ_SECONDS); TARGET names such as
# parse_real default to all. The build lands in build-fuzz (or
# FUZZ_BUILD_DIR); the inputs a run finds stay in its corpus/ folder, the
# crashing ones in crashes/. Replay a crash with: build-fuzz/fuzz/fuzz_NAME FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-30}}
shift || true
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

if ! command -v clang++ >/dev/null; then
  echo "run_fuzzers: clang++ is missing (Debian packages clang and libclang-rt-14-dev)" >&2
  exit 1
fi

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for program in "$build"/fuzz/fuzz_*; do targets+=("${program##*/fuzz_}"); done
fi

# The longest input worth trying: a text holds 255 bytes; the other targets
# need room for a few long words or lines, not more.
max_length() {
  case "$1" in
    parse_real) echo 255 ;;
    words) echo 512 ;;
    node_session) echo 4096 ;;
    agw_bridge) echo 8192 ;;
    *) echo 1024 ;;
  esac
}

# Every target runs at once, each on a core of its own for its full time,
# and the results are read in order once all have ended.
mkdir -p "$build/crashes" "$build/logs"
pids=()
for target in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$target"
  seeds="$root/fuzz/corpus/$target"
  work="$build/corpus/$target"
  log="$build/logs/$target.log"
  if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
    pids+=("")
    continue
  fi
  rm -rf "$work"
  mkdir -p "$work"
  options=(-max_total_time="$seconds" -max_len="$(max_length "$target")" -timeout=10
           -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/crashes/$target-")
  [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  "$program" "${options[@]}" "$work" "$seeds" >"$log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
  target=${targets[i]}
  work="$build/corpus/$target"
  log="$build/logs/$target.log"
  if [ -z "${pids[i]}" ]; then
    echo "run_fuzzers: no target $target" >&2
    failed=$((failed + 1))
    continue
  fi
  status=0
  wait "${pids[i]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  inputs=$(find "$work" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    printf '%-12s %12s executions in %s s, %s inputs in the corpus\n' \
      "$target" "${executions:-?}" "$seconds" "$inputs"
    passed=$((passed + 1))
  else
    printf '%-12s FAILED (exit %s) after %s executions; log %s\n' \
      "$target" "$status" "${executions:-?}" "$log"
    grep -E 'PROPERTY BROKEN|ERROR: |SUMMARY: |Test unit written to' "$log" | head -n 8 | sed 's/^/    /'
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
