#!/usr/bin/env bash
# Lossless size and speed of our coefficient coding against OpenJPEG's lossless output
# (opj_compress and opj_decompress at their default settings), measured in one run on the
# same images. Our figures come from build/bench/bench/codec (plane bytes before the
# container, in-memory coding); OpenJPEG's from whole runs of its tools on PGM/PPM copies
# (the smallest of three runs, so its times include reading and writing those files).
#   bench/codec/CompareOpenJpeg.sh [images or folders]   (default: the sample images in tests/images)
# OV_CODEC_BENCH names another build of the benchmark program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BENCH="${OV_CODEC_BENCH:-$ROOT/build/bench/bench/codec}"
source "$ROOT/bench/OpenJpegRuns.sh"

# The sample images by name, so that any build of the benchmark measures the same files.
[ $# -gt 0 ] || set -- "$ROOT/tests/images"
run_ours opj_compress "$BENCH" "$@"

printf '%-10s %9s %9s %8s %10s %10s %8s %10s %10s %8s\n' image ours_bpp opj_bpp size encode opj_enc enc_x decode opj_dec dec_x
tail -n +2 "$WORK/ours.csv" | while IFS=, read -r name width height bpp encode decode; do
  source=$(ls "$WORK/$name".p?m)
  enc=$(best_seconds opj_compress -i "$source" -o "$WORK/$name.j2k")
  dec=$(best_seconds opj_decompress -i "$WORK/$name.j2k" -o "$WORK/$name.out.${source##*.}")
  bytes=$(stat -c %s "$WORK/$name.j2k")
  awk -v n="$name" -v w="$width" -v h="$height" -v bpp="$bpp" -v e="$encode" -v d="$decode" \
      -v bytes="$bytes" -v enc="$enc" -v dec="$dec" 'BEGIN {
    mpx = w * h / 1e6; obpp = bytes * 8 / (w * h); oe = mpx / enc; od = mpx / dec
    printf "%-10s %9.4f %9.4f %7.3fx %10.2f %10.2f %7.2fx %10.2f %10.2f %7.2fx\n",
           n, bpp, obpp, bpp / obpp, e, oe, e / oe, d, od, d / od }'
done
echo "size: our bytes / OpenJPEG's; speeds in megapixels per second; enc_x, dec_x: our speed / OpenJPEG's"
