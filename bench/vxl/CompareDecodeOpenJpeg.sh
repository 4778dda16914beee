#!/usr/bin/env bash
# Decoding lossless VXL files through the codec's interface against OpenJPEG's
# opj_decompress (one thread) on lossless opj_compress files of the same images, measured
# in one run: the sample images and a 4000 x 3500 mosaic tiled from them.
#   - full size, 1/2 and 1/4 beside opj_decompress, -r 1 and -r 2: speeds in megapixels of
#     source per second and our speed over OpenJPEG's (its wall time, the smallest of three
#     runs, so it includes reading the codestream and writing the PGM/PPM);
#   - our 1/4 from the bytes-needed prefix: speed and PSNR against the whole file's 1/4;
#   - the sample images opened at 4x band by band with HQ, fast and turbo.
#   bench/vxl/CompareDecodeOpenJpeg.sh [images or folders]   (default: the sample images)
# OV_VXL_DECODE_BENCH names another build of the benchmark program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BENCH="${OV_VXL_DECODE_BENCH:-$ROOT/build/bench/bench/vxl_decode}"
source "$ROOT/bench/OpenJpegRuns.sh"
run_ours opj_decompress "$BENCH" "$@"

printf '%-10s %8s %8s %7s %8s %8s %7s %8s %8s %7s %7s %8s %7s %7s %7s %7s\n' image full opj_r0 full_x \
  half opj_r1 half_x quarter opj_r2 qrt_x q/full prefix p_psnr hq4x fast4x turbo4x
tail -n +2 "$WORK/ours.csv" | while IFS=, read -r name width height channels bytes full half quarter \
    prefix_bytes prefix prefix_psnr hq fast turbo; do
  source=$(ls "$WORK/$name".p?m)
  extension=${source##*.}
  opj_compress -i "$source" -o "$WORK/$name.j2k" >/dev/null 2>&1
  r0=$(best_seconds opj_decompress -threads 1 -i "$WORK/$name.j2k" -o "$WORK/$name.0.$extension")
  r1=$(best_seconds opj_decompress -threads 1 -r 1 -i "$WORK/$name.j2k" -o "$WORK/$name.1.$extension")
  r2=$(best_seconds opj_decompress -threads 1 -r 2 -i "$WORK/$name.j2k" -o "$WORK/$name.2.$extension")
  awk -v n="$name" -v w="$width" -v h="$height" -v f="$full" -v hf="$half" -v q="$quarter" -v r0="$r0" \
      -v r1="$r1" -v r2="$r2" -v p="$prefix" -v pp="$prefix_psnr" -v hq="$hq" -v fa="$fast" -v tu="$turbo" 'BEGIN {
    mpx = w * h / 1e6; o0 = mpx / r0; o1 = mpx / r1; o2 = mpx / r2
    printf "%-10s %8.2f %8.2f %6.2fx %8.2f %8.2f %6.2fx %8.2f %8.2f %6.2fx %6.2fx %8.2f %7.2f %7.2f %7.2f %7.2f\n",
           n, f, o0, f / o0, hf, o1, hf / o1, q, o2, q / o2, q / f, p, pp, hq, fa, tu }'
done
echo "speeds in megapixels of source per second; *_x: our speed / OpenJPEG's at that size (opj -r 0, 1, 2);"
echo "q/full: our 1/4 speed / our full speed; prefix: our 1/4 from the bytes-needed prefix, p_psnr its PSNR"
echo "in dB against the whole file's 1/4; hq4x, fast4x, turbo4x: 4x band by band (0: not run)"
