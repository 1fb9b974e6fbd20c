#!/usr/bin/env bash
# Configures and builds the 32-bit tree build32/: the platform layer, the foundation
# library, the 32-bit library module kvcore32 and their tests, for i386 with g++ -m32
# (cmake/i386-toolchain.cmake). No benchmarks and no sanitizers. Its tests run under
# qemu-i386:  ctest --test-dir build32 --output-on-failure
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build32
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=OFF -DKV_SANITIZE=OFF >/dev/null
fi
cmake --build "$dir" -j"${KV_JOBS:-$(nproc)}"
