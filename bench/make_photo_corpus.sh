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
# With --camera, a folder as a camera leaves it: N 24-megapixel JPEGs
# (6000 × 4000, 4:2:2, quality 95, with the shot's date) in bursts of three
# look-alikes, one burst in four shot upright (EXIF orientation 6), one in
# three ending on a blurred shot. Made on every core.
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
  # One picture of each wallpaper (not its small screenshot, dark or portrait
  # variants, nor a flat one), so that no two bursts look alike.
  mapfile -d '' walls < <(find /usr/share/wallpapers /usr/share/backgrounds/mate -type f -iname '*.jpg' \
    -not -name screenshot.jpg -not -path '*/images_dark/*' -not -name 'Elephants_*' -not -name GreenTraditional.jpg \
    -not -name 720x1440.jpg -not -name 1080x1920.jpg -not -name 1622x2880.jpg -print0 | sort -z)
  # Burst b takes wallpaper b mod W, one of 16 half-size crops of it around its
  # middle, mirrored every other round, so that bursts stay apart. One burst
  # in four is shot upright: a portrait crop stored on its side and marked so
  # (EXIF orientation 6), which a viewer that honours the mark shows upright.
  # One in three ends on a shaken shot (the blurry tab's photos). A little
  # sensor noise gives the shots a camera's file sizes.
  for ((b = 0; b < (count + 2) / 3; b++)); do
    w=${walls[b % ${#walls[@]}]}
    r=$((b / ${#walls[@]}))
    printf '%s\0%s\0%s\0%s\0%s\0' "$b" "$w" "$((r % 4))" "$((r / 4 % 4))" "$(((r / 16) % 2))"
  done | MAGICK_THREAD_LIMIT=1 xargs -0 -n 5 -P "$(nproc)" bash -c '
    set -e
    out=$1; b=$2; w=$3; x=$4; y=$5; m=$6
    name() { printf "%s/DSC%05d.JPG" "$out" $((b * 3 + $1 + 1)); }
    flop=""; [ "$m" = 1 ] && flop=-flop
    if ((b % 4 == 3)); then view="%[fx:h/3]x%[fx:h/2]"; size=4000x6000; turn=-90; else view="%[fx:w/2]x%[fx:h/2]"; size=6000x4000; turn=0; fi
    if ((b % 3 == 1)); then last=(-resize 12% -resize "$size!"); else last=(-modulate 97,100,100); fi
    jpeg=(-rotate "$turn" -quality 95 -sampling-factor 2x1)
    convert "$w" -strip -set option:distort:viewport "$view+%[fx:w*(1+$x)/12]+%[fx:h*(1+$y)/12]" -distort SRT 0 +repage $flop \
      -resize "$size!" -attenuate 0.15 +noise Gaussian -write mpr:b +delete \
      \( mpr:b "${jpeg[@]}" -write "$(name 0)" +delete \) \
      \( mpr:b -modulate 104,100,100 "${jpeg[@]}" -write "$(name 1)" +delete \) \
      mpr:b "${last[@]}" "${jpeg[@]}" "$(name 2)"
    # A burst is a second a shot, a minute after the one before.
    for k in 0 1 2; do
      tags=(-DateTimeOriginal="$(date -u -d @$((1718359200 + b * 60 + k)) "+%Y:%m:%d %H:%M:%S")" -Make=Quelvane -Model=Q24)
      ((b % 4 == 3)) && tags+=(-Orientation#=6)
      exiftool -q -overwrite_original "${tags[@]}" "$(name $k)"
    done
  ' bash "$out"
  find "$out" -type f -name '*.JPG' | sort | tail -n +$((count + 1)) | xargs -r rm -f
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
