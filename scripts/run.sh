#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the main job: the example host's
# scan of the example plug-in bundles through the shell, then an instance of each bundle
# driven through a round of calls.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
echo
echo "Built in build/:"
for t in build/platform/libkvplatform.so build/foundation/libkvcore64.so \
         build/Shell/Tandrel-KPAPI_2.bundle build/examples/Plugins build/examples/host/kpapi-host; do
  [ -e "$t" ] && echo "  $t"
done
echo
# The shell's system root: KORVEL_SYSTEM_ROOT, else the user's default; the example host
# sets it up on its first run.
echo "Example host: kpapi-host scan (the example bundles in build/examples/Plugins)"
./build/examples/host/kpapi-host scan
echo
echo "Example host: kpapi-host run NativeDemo"
./build/examples/host/kpapi-host run NativeDemo
echo
# Api3Demo's view, drawn by the shell in a window of its own, saved as a PNG.
echo "Example host: kpapi-host run Api3Demo --snapshot build/Api3Demo-Primary.png"
./build/examples/host/kpapi-host run Api3Demo --snapshot build/Api3Demo-Primary.png
