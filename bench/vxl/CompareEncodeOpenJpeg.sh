#!/usr/bin/env bash
# Encoding VXL files through the codec's interface against OpenJPEG's opj_compress (one
# thread), measured in one run on the same images: the sample images and a 4000 x 3500
# mosaic tiled from them.
#   - lossless: our encode speed over opj_compress's (its wall time, the smallest of three
#     runs, so it includes reading the PGM/PPM copy) and our file size over its codestream's;
#   - visually lossless (the format leaves out the bit planes below 3): opj_compress -r tuned
#     to our file's byte count, and our PSNR minus its PSNR.
#   bench/vxl/CompareEncodeOpenJpeg.sh [images or folders]   (default: the sample images)
# OV_VXL_ENCODE_BENCH names another build of the benchmark program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BENCH="${OV_VXL_ENCODE_BENCH:-$ROOT/build/bench/bench/vxl_encode}"
source "$ROOT/bench/OpenJpegRuns.sh"
run_ours opj_compress "$BENCH" "$@"

printf '%-10s %10s %10s %8s %9s %9s %9s %9s %8s\n' \
  image encode opj_enc enc_x size_x vl_bytes opj_bytes vl_psnr psnr_gap
tail -n +2 "$WORK/ours.csv" | while IFS=, read -r name width height channels encode lossless lossy psnr; do
  source=$(ls "$WORK/$name".p?m)
  extension=${source##*.}
  enc=$(best_seconds opj_compress -threads 1 -i "$source" -o "$WORK/$name.j2k")
  opj_lossless=$(stat -c %s "$WORK/$name.j2k")
  # The same byte count as our visually lossless file: the ratio of the raw samples to it.
  ratio=$(awk -v raw=$((width * height * channels)) -v bytes="$lossy" 'BEGIN { printf "%.4f", raw / bytes }')
  opj_compress -threads 1 -r "$ratio" -i "$source" -o "$WORK/$name.lossy.j2k" >/dev/null 2>&1
  opj_decompress -i "$WORK/$name.lossy.j2k" -o "$WORK/$name.shown.$extension" >/dev/null 2>&1
  opj_lossy=$(stat -c %s "$WORK/$name.lossy.j2k")
  opj_psnr=$("$BENCH" --psnr "$source" "$WORK/$name.shown.$extension")
  awk -v n="$name" -v w="$width" -v h="$height" -v e="$encode" -v enc="$enc" -v ours="$lossless" \
      -v opj="$opj_lossless" -v vl="$lossy" -v ol="$opj_lossy" -v p="$psnr" -v op="$opj_psnr" 'BEGIN {
    oe = w * h / 1e6 / enc
    printf "%-10s %10.2f %10.2f %7.2fx %8.3fx %9d %9d %9.2f %+8.2f\n", n, e, oe, e / oe, ours / opj, vl, ol, p, p - op }'
done
echo "encode, opj_enc: megapixels per second (lossless); enc_x: our speed / OpenJPEG's; size_x: our lossless"
echo "bytes / OpenJPEG's; vl_bytes, opj_bytes: visually lossless file and OpenJPEG's at the same rate;"
echo "vl_psnr: our PSNR in dB; psnr_gap: ours minus OpenJPEG's"
