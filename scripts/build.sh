#!/usr/bin/env bash
# Configures and builds one configuration: build/ (optimised with debug information),
# with "asan" build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer), or with
# "tsan" build-tsan/ (ThreadSanitizer; only the programs of the threaded suites, target
# kv_tsan_tests).
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
targets=()
case "$config" in
  release) dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF) ;;
  tsan)    dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE_THREAD=ON -DKV_BUILD_BENCH=OFF)
           targets=(--target kv_tsan_tests) ;;
  *) echo "usage: $0 [release|asan|tsan]" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
