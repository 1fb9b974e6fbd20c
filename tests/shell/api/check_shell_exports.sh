#!/usr/bin/env bash
# The shell module exports exactly the given functions (as nm -D lists its defined
# dynamic symbols), and carries its resources and its version resource.
set -euo pipefail
module="$1"; shift
got=$(nm -D --defined-only "$module" | awk '$2 == "T" || $2 == "W" || $2 == "D" || $2 == "B" || $2 == "V" { print $3 }' | sort)
want=$(printf '%s\n' "$@" | sort)
if [[ "$got" != "$want" ]]; then
  echo "exports differ (< found, > expected):"
  diff <(echo "$got") <(echo "$want") || true
  exit 1
fi
# The whole KPAPI: KP_PluginAPI3 and 111 KP_KPAPI_1_ functions.
if [[ -n "${KV_EXPECTED_EXPORT_COUNT:-}" ]] && (( $(echo "$got" | wc -l) != KV_EXPECTED_EXPORT_COUNT )); then
  echo "$(echo "$got" | wc -l) exports, expected $KV_EXPECTED_EXPORT_COUNT"; exit 1
fi
# Every other dynamic symbol is undefined (imported).
other=$(nm -D --defined-only "$module" | awk '$2 != "T" && $2 != "A" { print }')
if [[ -n "$other" ]]; then echo "unexpected defined symbols:"; echo "$other"; exit 1; fi
objdump -h "$module" | grep -q ' \.rsrc ' || { echo "no .rsrc section"; exit 1; }
# The version resource as windres reads it back (an independent reader of the .res image).
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
objcopy --dump-section .rsrc="$tmp/module.res" "$module" "$tmp/copy.dll"
windres=$(command -v x86_64-w64-mingw32-windres || command -v windres)
"$windres" -J res -O rc "$tmp/module.res" "$tmp/module.rc"
grep -q 'VALUE "FileVersion", "15.10.46.0"' "$tmp/module.rc" || { echo "no FileVersion:"; cat "$tmp/module.rc"; exit 1; }
bundle=$(dirname "$(dirname "$(dirname "$module")")")
for r in ScanFilter/1001 ScanFilter/1002 ScanFilter/1004; do
  [[ -f "$bundle/Contents/Resources/$r" ]] || { echo "missing resource $r"; exit 1; }
done
xmllint --noout "$bundle/Contents/Resources/ScanFilter/1001" "$bundle/Contents/Resources/ScanFilter/1002"
echo "$(echo "$got" | wc -l) exports"
