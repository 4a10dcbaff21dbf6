#!/usr/bin/env bash
# Times `trash_photos`, `list_trash` and `undo_trash` of N photos in one folder,
# once with ASCII names and once with old-style names that are not valid UTF-8
# (Latin-1 accents, which the page sends back as U+FFFD), through
# `tavrek-bench commands`, for one or more builds in turn, R rounds each,
# interleaved so that the machine's noise falls on all alike. Prints each
# build's median times in ms for both kinds of name, and the ratio of the old
# names to the ASCII ones.
#   bench/odd_names_timing.sh [-n 10000] [-r 5] BENCH_BINARY [BENCH_BINARY...]
set -euo pipefail
n=10000 rounds=5
while getopts n:r: o; do case $o in n) n=$OPTARG ;; r) rounds=$OPTARG ;; *) exit 2 ;; esac; done
shift $((OPTIND - 1))
(($#)) || { echo "usage: $0 [-n N] [-r R] BENCH_BINARY..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The photos, and the request line of each kind: the paths as the page sends them.
python3 - "$work" "$n" <<'EOF'
import json, os, sys
work, n = os.fsencode(sys.argv[1]), int(sys.argv[2])
for kind, stem in (("ascii", b"IMG_ete_"), ("odd", b"IMG_\xe9t\xe9_")):
    folder = os.path.join(work, b"photos-" + kind.encode())
    os.makedirs(folder)
    paths = []
    for i in range(n):
        p = os.path.join(folder, stem + b"%05d.jpg" % i)
        with open(p, "wb") as f:
            f.write(b"photo %d" % i)
        paths.append(p.decode("utf-8", "replace"))
    with open(os.path.join(work, kind.encode() + b".move"), "w", encoding="utf-8") as f:
        f.write(json.dumps({"cmd": "trash_photos", "args": {"paths": paths}}, ensure_ascii=False) + "\n")
EOF
ms() { date +%s%N; }
declare -A times
for ((r = 0; r < rounds; r++)); do
  for b in "$@"; do
    for kind in ascii odd; do
      export XDG_DATA_HOME=$work/data-$kind
      t0=$(ms); out=$("$b" commands <"$work/$kind.move"); t1=$(ms)
      id=$(sed -n 's/.*"batch_id":"\([0-9]*\)".*/\1/p' <<<"$out")
      [[ -n $id ]] || { echo "move failed: ${out:0:200}" >&2; exit 1; }
      t2=$(ms); out=$(echo '{"cmd":"list_trash"}' | "$b" commands); t3=$(ms)
      [[ $out == *"\"batch_id\":\"$id\""* ]] || { echo "listing failed: ${out:0:200}" >&2; exit 1; }
      t4=$(ms); out=$(printf '{"cmd":"undo_trash","args":{"batchId":"%s"}}\n' "$id" | "$b" commands); t5=$(ms)
      [[ $out == *"\"ok\":$n"* ]] || { echo "put-back failed: ${out:0:200}" >&2; exit 1; }
      times[$b,$kind,move]+="$(((t1 - t0) / 1000000)) "
      times[$b,$kind,list]+="$(((t3 - t2) / 1000000)) "
      times[$b,$kind,back]+="$(((t5 - t4) / 1000000)) "
    done
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for b in "$@"; do
  line="$b:"
  for step in move list back; do
    a=$(median <<<"${times[$b,ascii,$step]}"); o=$(median <<<"${times[$b,odd,$step]}")
    line+=$(awk -v s="$step" -v a="$a" -v o="$o" 'BEGIN { printf " %s ascii %d ms, odd %d ms (%.2f);", s, a, o, o / (a > 0 ? a : 1) }')
  done
  echo "$line"
done
