#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
echo
echo "Built in build/:"
for t in build/platform/libkvplatform.so build/foundation/libkvcore64.so; do
  [ -e "$t" ] && echo "  $t"
done
echo "The example host that scans the example plug-ins and drives one comes with the shell;"
echo "until then this command builds the foundation library, its 64-bit module and the tests."
