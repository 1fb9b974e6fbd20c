#!/usr/bin/env bash
# `cmake --install` of the tree into a temporary prefix, then the example host built from
# the installed files alone (its own CMake project, find_package(KorvelKPAPI)) and checked
# as the in-tree one is; pkg-config finds the header too.
# Usage: check_install.sh <cmake> <build dir> <examples/host source> <python> <check_example_host.py>
#                         [compiler flags of the tree, e.g. the sanitizers']
set -euo pipefail
cmake="$1"; build="$2"; source="$3"; python="$4"; check="$5"; flags="${6:-}"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/prefix" > "$tmp/install.log"
for f in lib/korvel/Tandrel-KPAPI_2.bundle/Contents/Win64/Tandrel-KPAPI_2.dll \
         lib/korvel/Tandrel-KPAPI_2.bundle/Contents/Resources/ScanFilter/1001 lib/libkvplatform.so \
         share/korvel/Modules/InnerProcessDictionary_x64.dll include/korvel/KPAPIHostRecords.h \
         lib/pkgconfig/korvel-kpapi.pc lib/cmake/KorvelKPAPI/KorvelKPAPIConfig.cmake; do
  [[ -e "$tmp/prefix/$f" ]] || { echo "not installed: $f"; exit 1; }
done
# The installed module finds the platform layer through its RPATH, not through the build tree.
readelf -d "$tmp/prefix/lib/korvel/Tandrel-KPAPI_2.bundle/Contents/Win64/Tandrel-KPAPI_2.dll" | grep -q 'ORIGIN/../../../..' \
  || { echo "the installed module has no RPATH to the platform layer"; exit 1; }
PKG_CONFIG_PATH="$tmp/prefix/lib/pkgconfig" pkg-config --cflags korvel-kpapi | grep -q "include/korvel"
# Built from the installed files alone: a copy of the example's sources, outside the tree.
cp -r "$source" "$tmp/host-src"
"$cmake" -S "$tmp/host-src" -B "$tmp/host-build" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$tmp/configure.log"
"$cmake" --build "$tmp/host-build" > "$tmp/build.log" || { cat "$tmp/build.log"; exit 1; }
# The installed shell loads the installed platform layer.
ldd "$tmp/prefix/lib/korvel/Tandrel-KPAPI_2.bundle/Contents/Win64/Tandrel-KPAPI_2.dll" \
  | grep -q "libkvplatform.so => $tmp/prefix/lib/" || { echo "the installed shell loads another platform layer"; exit 1; }
"$python" "$check" "$tmp/host-build/kpapi-host"
