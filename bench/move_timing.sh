#!/usr/bin/env bash
# Times a same-disk move of N small photos into the trash, a listing of the
# trash and their put-back, through `tavrek-bench commands`, for one or more
# builds in turn, R rounds each, interleaved so that the machine's noise falls
# on all alike. Prints each build's median move, listing and put-back time in
# ms, and each build's ratio to the first. With -c each photo has a card
# picture of the first window scale in the previews folder, as after the grids
# showed it, so that the move also carries cards along.
#   bench/move_timing.sh [-n 3000] [-r 7] [-c] BENCH_BINARY [BENCH_BINARY...]
set -euo pipefail
n=3000 rounds=7 cards=0
while getopts n:r:c o; do case $o in n) n=$OPTARG ;; r) rounds=$OPTARG ;; c) cards=1 ;; *) exit 2 ;; esac; done
shift $((OPTIND - 1))
(($#)) || { echo "usage: $0 [-n N] [-r R] [-c] BENCH_BINARY..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < n; i++)); do
  d=$work/photos/d$((i % 10)); mkdir -p "$d"; printf 'photo %d' "$i" >"$d/IMG_$i.jpg"
done
paths=$(find "$work/photos" -type f | sort | python3 -c 'import json,sys; print(json.dumps([l.strip() for l in sys.stdin]))')
if ((cards)); then
  # Named as the card server names them: sha256 of "<path>|2|card-480x360|<mtime>|<length>".
  mkdir -p "$work/data/com.quelvane.tavrek/previews"
  python3 -c '
import hashlib, json, os, sys
for p in json.load(sys.stdin):
    st = os.stat(p)
    key = f"{p}|2|card-480x360|{max(st.st_mtime_ns // 10**9, 0)}|{st.st_size}".encode()
    with open(os.path.join(sys.argv[1], hashlib.sha256(key).hexdigest() + ".jpg"), "wb") as f:
        f.write(b"card")
' "$work/data/com.quelvane.tavrek/previews" <<<"$paths"
fi
move="{\"cmd\":\"trash_photos\",\"args\":{\"paths\":$paths}}"
ms() { date +%s%N; }
declare -A moves lists backs
for ((r = 0; r < rounds; r++)); do
  for b in "$@"; do
    export XDG_DATA_HOME=$work/data
    t0=$(ms); out=$(printf '%s\n' "$move" | "$b" commands); t1=$(ms)
    id=$(sed -n 's/.*"batch_id":"\([0-9]*\)".*/\1/p' <<<"$out")
    [[ -n $id ]] || { echo "move failed: ${out:0:200}" >&2; exit 1; }
    t4=$(ms); out=$(echo '{"cmd":"list_trash"}' | "$b" commands); t5=$(ms)
    [[ $out == *"\"batch_id\":\"$id\""* ]] || { echo "listing failed: ${out:0:200}" >&2; exit 1; }
    t2=$(ms); out=$(printf '{"cmd":"undo_trash","args":{"batchId":"%s"}}\n' "$id" | "$b" commands); t3=$(ms)
    [[ $out == *"\"ok\":$n"* ]] || { echo "put-back failed: ${out:0:200}" >&2; exit 1; }
    moves[$b]+="$(((t1 - t0) / 1000000)) "; lists[$b]+="$(((t5 - t4) / 1000000)) "; backs[$b]+="$(((t3 - t2) / 1000000)) "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
first_move="" first_list="" first_back=""
for b in "$@"; do
  m=$(median <<<"${moves[$b]}"); l=$(median <<<"${lists[$b]}"); k=$(median <<<"${backs[$b]}")
  first_move=${first_move:-$m}; first_list=${first_list:-$l}; first_back=${first_back:-$k}
  awk -v b="$b" -v m="$m" -v l="$l" -v k="$k" -v fm="$first_move" -v fl="$first_list" -v fk="$first_back" \
    'BEGIN { printf "%s: move %d ms (%.2f), listing %d ms (%.2f), put-back %d ms (%.2f)\n", b, m, m / fm, l, l / fl, k, k / fk }'
done
