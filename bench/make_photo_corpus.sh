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
# With --lookalike, a folder of N photos (1920 × 1280, about 2.5 megapixels)
# in groups of four look-alikes: a crop of a wallpaper, a brighter copy, a
# recompressed smaller copy and a blurred copy (for the blurry tab).
#   bench/make_photo_corpus.sh --lookalike OUT N
# With --camera, a folder as a camera leaves it: N wallpapers as 24-megapixel
# JPEGs (6000 × 4000, 4:2:2, quality 95), one in four marked as shot upright
# (EXIF orientation 6).
#   bench/make_photo_corpus.sh --camera OUT [N]
set -euo pipefail
if [[ ${1:-} == --lookalike ]]; then
  out=${2:?usage: make_photo_corpus.sh --lookalike OUT N}
  count=${3:-1000}
  mkdir -p "$out"
  mapfile -d '' walls < <(find /usr/share/wallpapers /usr/share/backgrounds/mate -type f -iname '*.jpg' -print0 | sort -z)
  # Group g takes wallpaper g mod W, one of 16 half-size crops of it (a 4 × 4
  # grid of offsets), mirrored every other round, so that groups stay apart.
  for ((g = 0; g < (count + 3) / 4; g++)); do
    w=${walls[g % ${#walls[@]}]}
    r=$((g / ${#walls[@]}))
    printf '%s\0%s\0%s\0%s\0%s\0' "$g" "$w" "$((r % 4))" "$((r / 4 % 4))" "$(((r / 16) % 2))"
  done | xargs -0 -n 5 -P "$(nproc)" sh -c '
    out=$1; g=$2; w=$3; x=$4; y=$5; m=$6
    base=$(printf "%s/P%05d" "$out" "$g")
    flop=""; [ "$m" = 1 ] && flop=-flop
    convert "$w" -set option:distort:viewport "%[fx:w/2]x%[fx:h/2]+%[fx:w*$x/6]+%[fx:h*$y/6]" -distort SRT 0 +repage $flop \
      -resize "1920x1280!" -write mpr:b +delete \
      \( mpr:b -quality 90 -write "$base-a.jpg" +delete \) \
      \( mpr:b -modulate 106,100,100 -quality 88 -write "$base-b.jpg" +delete \) \
      \( mpr:b -resize "1800x1200!" -resize "1920x1280!" -quality 70 -write "$base-c.jpg" +delete \) \
      mpr:b -blur 0x4 -quality 90 "$base-d.jpg"
  ' sh "$out"
  find "$out" -type f -name '*.jpg' | sort | tail -n +$((count + 1)) | xargs -r rm -f
  echo "$(find "$out" -type f | wc -l) photos in $out"
  exit 0
fi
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
