#!/bin/sh
# Compares the platform layer's Windows numbers with the MinGW-w64 headers: the dump
# program writes them as definitions, and clang compiles the check for the Windows
# target (syntax only), where every static_assert must hold.
# Arguments: dump program, clang++, MinGW include folder, check source, work folder.
set -e
dump=$1 clang=$2 mingw=$3 check=$4 work=$5
mkdir -p "$work"
"$dump" > "$work/winabi_values.h"
resource=$("$clang" -print-resource-dir)
exec "$clang" --target=x86_64-w64-mingw32 -fsyntax-only -nostdinc -isystem "$resource/include" \
     -isystem "$mingw" -I "$work" -x c++ "$check"
