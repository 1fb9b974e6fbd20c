#!/usr/bin/env bash
# Checks that kvcore32 is a 32-bit x86 shared library that exports the foundation
# library (build 13) by name, as kvcore64 does, and the additions of the 32-bit module.
set -euo pipefail
lib="$1"
here="$(cd "$(dirname "$0")" && pwd)"
fail=0
header=$(readelf -h "$lib")
grep -q 'Class:.*ELF32' <<<"$header" || { echo "not an ELF32 file"; fail=1; }
grep -q 'Machine:.*80386' <<<"$header" || { echo "not an i386 library"; fail=1; }
grep -q 'Type:.*DYN' <<<"$header" || { echo "not a shared library"; fail=1; }
"$here/../support/check_exports.sh" "$lib" >/dev/null || { "$here/../support/check_exports.sh" "$lib" || true; fail=1; }
syms=$(nm -D --defined-only -C "$lib")
for want in 'kvKorvelV13_99_99_99::Utils::KCDate::KCDate(unsigned short, unsigned char, unsigned char)' \
            'kvKorvelV13_99_99_99::Utils::KCDate::add_months(int) const' \
            'kvKorvelV13_99_99_99::Utils::KCDate::toString(char) const' \
            'kvKorvelV13_99_99_99::Utils::KCDate::fromString(char const*)' \
            'kvKorvelV13_99_99_99::Utils::KCURLDownloader::SetDownloaderAppPath(char const*)' \
            'kvKorvelV13_99_99_99::Utils::KCURLDownloader::DownloadToFile(' \
            'kvKorvelV13_99_99_99::Utils::KCURLDownloader::CreateDownloadOptions(' \
            'kvKorvelV13_99_99_99::Utils::KCStFileReadMemObj::KCStFileReadMemObj(' \
            'kvKorvelV13_99_99_99::Utils::KCStFileWriteMemObj::KCStFileWriteMemObj(' \
            'kvKorvelV13_99_99_99::KCFeatureFlagsScanner::GetFeatureValue(char const*, char const*)' \
            'kvKorvelV13_99_99_99::KCFeatureFlagsScanner::IsFeatureFlagEnabled(char const*, bool)' \
            'kvKorvelV13_99_99_99::Utils::KCRunCommandLine::RunWithOptions(' ; do
  if ! grep -qF "$want" <<<"$syms"; then
    echo "missing export: $want"; fail=1
  fi
done
[ $fail -eq 0 ] && echo "kvcore32 exports the foundation library and its additions"
exit $fail
