#!/usr/bin/env bash
# Checks that every given library or program of the sanitizer build calls
# into both sanitizer runtimes, so that no part is left without the checks.
set -euo pipefail
status=0
for file in "$@"; do
  symbols=$(nm "$file" 2>/dev/null || true)
  for runtime in __asan_ __ubsan_handle_; do
    if ! grep -q " ${runtime}" <<<"$symbols"; then
      echo "not instrumented: $file has no call into ${runtime}*"
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "instrumented: $#"
exit "$status"
