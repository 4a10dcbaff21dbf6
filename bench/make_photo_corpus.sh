#!/usr/bin/env bash
# Builds a folder of real photos for the decode and scan benchmarks from the
# Debian wallpaper packages (plasma-workspace-wallpapers, mate-backgrounds):
# every wallpaper JPEG and PNG, HEIC copies of some JPEGs, blurred copies
# (NAME-blur.jpg beside NAME.jpg, for the sharpness-order check) and a few
# 24-megapixel enlargements (6000 × 4000) as JPEG and HEIC.
#   bench/make_photo_corpus.sh OUT [HEIC_COUNT] [BLUR_COUNT] [BIG_COUNT]
# With --phone, a folder as a phone leaves it: N wallpapers as 12-megapixel
# baseline JPEGs (4032 × 3024, 4:2:0) and HEIC copies of a quarter of them,
# each a grid of 512 × 512 tiles (4:2:0) as phone cameras write them.
#   bench/make_photo_corpus.sh --phone OUT [N]
# With --camera, a folder as a camera leaves it: N wallpapers as 24-megapixel
# JPEGs (6000 × 4000, 4:2:2, quality 95), one in four marked as shot upright
# (EXIF orientation 6).
#   bench/make_photo_corpus.sh --camera OUT [N]
set -euo pipefail
if [[ ${1:-} == --camera ]]; then
  out=${2:?usage: make_photo_corpus.sh --camera OUT [N]}
  count=${3:-24}
  mkdir -p "$out"
  n=0
  while IFS= read -r -d '' f && ((n < count)); do
    n=$((n + 1))
    dst="$out/DSC$(printf %05d $n).JPG"
    convert "$f" -resize '6000x4000!' -quality 95 -sampling-factor 2x1 "$dst"
    if ((n % 4 == 0)); then exiftool -q -overwrite_original -Orientation#=6 "$dst"; fi
  done < <(find /usr/share/wallpapers /usr/share/backgrounds/mate -type f -iname '*.jpg' -print0 | sort -z)
  echo "$(find "$out" -type f | wc -l) photos in $out"
  exit 0
fi
if [[ ${1:-} == --phone ]]; then
  out=${2:?usage: make_photo_corpus.sh --phone OUT [N]}
  count=${3:-48}
  mkdir -p "$out"
  n=0
  while IFS= read -r -d '' f && ((n < count)); do
    n=$((n + 1))
    convert "$f" -resize '4032x3024!' -quality 90 -interlace none -sampling-factor 2x2 "$out/IMG_$(printf %04d $n).jpg"
  done < <(find /usr/share/wallpapers /usr/share/backgrounds/mate -type f -iname '*.jpg' -print0 | sort -z)
  for ((i = 1; i <= n / 4; i++)); do
    "$(dirname "$0")/make_grid_heic.py" "$out/IMG_$(printf %04d $i).jpg" "$out/IMG_$(printf %04d $((i + 1000))).heic"
  done
  echo "$(find "$out" -type f | wc -l) photos in $out"
  exit 0
fi
out=${1:?usage: make_photo_corpus.sh OUT [HEIC_COUNT] [BLUR_COUNT] [BIG_COUNT]}
heic=${2:-12}
blur=${3:-12}
big=${4:-4}
mkdir -p "$out"
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  ext=${f##*.}
  cp "$f" "$out/w$(printf %03d $n).${ext,,}"
done < <(find /usr/share/wallpapers /usr/share/backgrounds/mate -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' \) -print0 | sort -z)

mapfile -t jpegs < <(find "$out" -maxdepth 1 -name 'w*.jpg' | sort)
for ((i = 0; i < heic && i < ${#jpegs[@]}; i++)); do
  heif-enc -q 80 "${jpegs[i]}" -o "${jpegs[i]%.jpg}-copy.heic" >/dev/null
done
for ((i = 0; i < blur && i < ${#jpegs[@]}; i++)); do
  j=${jpegs[${#jpegs[@]} - 1 - i]}
  convert "$j" -blur 0x3 -quality 92 "${j%.jpg}-blur.jpg"
done
for ((i = 0; i < big && i < ${#jpegs[@]}; i++)); do
  j=${jpegs[i * 3 % ${#jpegs[@]}]}
  convert "$j" -resize '6000x4000!' -quality 90 "$out/big$i.jpg"
  if ((i < 2)); then heif-enc -q 80 "$out/big$i.jpg" -o "$out/big$i.heic" >/dev/null; fi
done
echo "$(find "$out" -type f | wc -l) photos in $out"
