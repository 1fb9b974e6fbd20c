#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need and runs every
# test: first the optimised build, then the build under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded suites under ThreadSanitizer, then the
# 32-bit tree (kvcore32 and the foundation suite, run under qemu-i386).
# KV_CONFIGS="release" (or any of "release asan tsan i386") runs only those.
# Every GoogleTest program also runs whole with its tests in a random order
# (CTest tests "shuffled.<program>"; the seed is printed, GTEST_RANDOM_SEED repeats it).
# Then the fuzz targets run briefly (tests/fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

configs="${KV_CONFIGS:-release asan tsan i386}"
for config in $configs; do
  echo "=== build: $config"
  if [ "$config" = i386 ]; then
    ./scripts/build32.sh
  else
    ./scripts/build.sh "$config"
  fi
done

source ./scripts/services.sh
start_services
trap stop_services EXIT

status=0
for config in $configs; do
  dir=build; select=()
  case "$config" in
    asan) dir=build-asan ;;
    tsan) dir=build-tsan; select=(-L '^tsan$') ;;  # only the threaded programs are built there
    i386) dir=build32 ;;
  esac
  echo "=== tests: $config"
  if ! ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 300 "${select[@]}"; then
    status=1
  fi
done
# The fuzz targets (clang, libFuzzer) run for a bounded time (KV_FUZZ_SECONDS, 30 by
# default; 0 skips them).
if [ "${KV_FUZZ_SECONDS:-30}" != 0 ]; then
  if ! ./tests/fuzz/run.sh; then
    status=1
  fi
fi
exit $status
