#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a bounded time
# (KV_FUZZ_SECONDS, 30 by default) on a copy of its seeds. Needs no network. Exits non-zero
# on a finding; the reproducer is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${KV_FUZZ_SECONDS:-30}"
dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CXX=clang++ cmake -S tests/fuzz -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$dir" -j4
corpus=$(mktemp -d)
gscorpus=$(mktemp -d)
imagecorpus=$(mktemp -d)
trap 'rm -rf "$corpus" "$gscorpus" "$imagecorpus"' EXIT
cp tests/fuzz/seeds/* "$corpus/"
mkdir -p "$dir/findings"
echo "=== fuzz: json_parser_fuzz for ${seconds}s"
"$dir/json_parser_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/json.dict -artifact_prefix="$dir/findings/" -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
# The walk of graphic streams, seeded with the golden streams of the graphic-stream tests.
/usr/bin/python3 tests/shell/graphics/gs_golden.py "$gscorpus"
echo "=== fuzz: gstream_walk_fuzz for ${seconds}s"
"$dir/gstream_walk_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/gstream.dict -artifact_prefix="$dir/findings/" -print_final_stats=1 "$gscorpus" 2>&1 | tail -n 15
# The picture decoders, seeded with the PNG test suite (valid and corrupt pictures) and the
# WebP pictures made from it (when cwebp is installed).
pngsuite=../shared/data/pngsuite
if [ -d "$pngsuite" ]; then
  cp "$pngsuite"/*.png "$imagecorpus/"
  /usr/bin/python3 tests/shell/graphics/pictures_reference.py "$pngsuite" "$imagecorpus/made" >/dev/null
  find "$imagecorpus/made" -name '*.webp' -size -16k -exec cp {} "$imagecorpus/" \;
  rm -rf "$imagecorpus/made"
fi
echo "=== fuzz: image_decode_fuzz for ${seconds}s"
"$dir/image_decode_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$dir/findings/" -print_final_stats=1 "$imagecorpus" 2>&1 | tail -n 15
