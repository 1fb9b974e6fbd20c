#!/usr/bin/env bash
# Checks that kvcore32 is a 32-bit x86 shared library that exports the foundation
# library (build 13) by name, as kvcore64 does, and the additions of the 32-bit module;
# and that neither it nor the platform layer ($2) calls the C library's functions with a
# 32-bit time_t or off_t (their 64-bit forms are __time64, __localtime64_r, lseek64 ...).
set -euo pipefail
lib="$1"
platform="$2"
here="$(cd "$(dirname "$0")" && pwd)"
fail=0
header=$(readelf -h "$lib")
grep -q 'Class:.*ELF32' <<<"$header" || { echo "not an ELF32 file"; fail=1; }
grep -q 'Machine:.*80386' <<<"$header" || { echo "not an i386 library"; fail=1; }
grep -q 'Type:.*DYN' <<<"$header" || { echo "not a shared library"; fail=1; }
KV_SIZE_T="unsigned int" "$here/../support/check_exports.sh" "$lib" || fail=1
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
narrow='^(time|localtime|localtime_r|gmtime|gmtime_r|mktime|timegm|ctime|ctime_r|difftime|stat|fstat|lstat|fstatat|stat64|fstat64|lstat64|__xstat|__fxstat|__lxstat|__fxstatat|lseek|ftruncate|truncate|mmap|pread|pwrite|clock_gettime|clock_getres|nanosleep|clock_nanosleep|gettimeofday|settimeofday|utime|utimes|futimens|utimensat|timer_settime|timerfd_settime|select|pselect|ppoll|sem_timedwait|pthread_cond_timedwait|pthread_mutex_timedlock|posix_fadvise|fallocate|lockf|sendfile|readdir|readdir_r|fopen|open|openat|creat)$'
for f in "$lib" "$platform"; do
  bad=$(nm -D --undefined-only "$f" | awk '{print $2}' | sed 's/@.*//' | grep -E "$narrow" || true)
  if [ -n "$bad" ]; then
    echo "$(basename "$f") calls forms with a 32-bit time_t or off_t: $bad"; fail=1
  fi
done
[ $fail -eq 0 ] && echo "kvcore32 exports the foundation library and its additions"
exit $fail
