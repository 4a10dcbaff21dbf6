#!/usr/bin/env bash
# Builds a folder of JPEGs for checking the sharpness score and hash against a
# whole-picture decode (tavrek-bench decode-check): every wallpaper JPEG of the
# Debian packages (plasma-workspace-wallpapers, mate-backgrounds) as it is, and
# copies resized to the widths where a shrink to 1024 columns is borderline
# (1025, 2048, 2049, 4096, 8192) with odd heights, tall ones, progressive,
# 4:2:2 and 4:4:4 ones,
# grey ones, and copies marked with each EXIF orientation that turns the picture.
#   bench/make_score_corpus.sh OUT
set -euo pipefail
out=${1:?usage: make_score_corpus.sh OUT}
mkdir -p "$out"
mapfile -d '' -t src < <(find /usr/share/wallpapers /usr/share/backgrounds/mate -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) -print0 | sort -z)
n=0
for f in "${src[@]}"; do
  n=$((n + 1))
  cp "$f" "$out/w$(printf %03d $n).jpg"
done
widths=(1025 2048 2049 4096 8192)
heights=(771 1153 1367 2305 4607)
for ((i = 0; i < ${#widths[@]} * 6 && i < n; i++)); do
  f=${src[i * 7 % n]}
  w=${widths[i % 5]} h=${heights[(i / 5 + i) % 5]}
  case $((i / 5)) in
    0) convert "$f" -resize "${w}x${h}!" -quality 90 "$out/r${w}x${h}-$i.jpg" ;;
    1) convert "$f" -resize "${w}x${h}!" -quality 85 -interlace JPEG "$out/p${w}x${h}-$i.jpg" ;;
    2) convert "$f" -resize "${w}x${h}!" -quality 95 -sampling-factor 1x1 "$out/s${w}x${h}-$i.jpg" ;;
    3) convert "$f" -resize "${w}x${h}!" -quality 80 -sampling-factor 2x1 "$out/q${w}x${h}-$i.jpg" ;;
    4) convert "$f" -resize "${h}x${w}!" -quality 90 "$out/t${h}x${w}-$i.jpg" ;;
    5) convert "$f" -resize "${w}x${h}!" -quality 70 -interlace JPEG -sampling-factor 1x1 "$out/v${w}x${h}-$i.jpg" ;;
  esac
done
for ((i = 0; i < 4 && i < n; i++)); do
  convert "${src[i * 11 % n]}" -resize '4096x2305!' -colorspace Gray -quality 90 "$out/g4096x2305-$i.jpg"
done
# Orientations 2 to 8 on copies of a few pictures, wide and tall ones.
for o in 2 3 4 5 6 7 8; do
  for j in 0 1; do
    f=${src[(o * 5 + j * 13) % n]}
    dst="$out/o$o-$j.jpg"
    if ((j == 0)); then convert "$f" -resize '2049x1367!' -quality 90 "$dst"; else convert "$f" -resize '1367x4096!' -quality 90 "$dst"; fi
    exiftool -q -overwrite_original -Orientation#="$o" "$dst"
  done
done
echo "$(find "$out" -type f | wc -l) photos in $out"
