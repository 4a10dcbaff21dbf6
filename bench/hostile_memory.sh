#!/usr/bin/env bash
# bench/hostile_memory.sh [BENCH] [REPEAT]: makes the folders of hostile photos
# (tavrek-bench hostile-folders) and scans each one REPEAT times (default 3), each
# scan in a fresh process with empty application folders, so every photo is
# decoded. Prints per kind the median peak resident memory, its ratio to the
# plain-JPEG reference folder scanned the same way, and how many photos got a
# hash (a sharpness score: both come from a decoded picture). HOSTILE_MAKER may
# name another tavrek-bench to make the folders with (to scan them with an older
# build that lacks the mode).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/tavrek-bench}"
repeat="${2:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${HOSTILE_MAKER:-$bench}" hostile-folders "$work/folders" --tools-from "$here" >/dev/null
for dir in "$work"/folders/*/; do
  kind="$(basename "$dir")"
  for i in $(seq "$repeat"); do
    rm -rf "$work/data"
    XDG_DATA_HOME="$work/data" "$bench" scan "$dir" --json "$work/reply.json" >"$work/run.json"
    python3 - "$kind" "$work/run.json" "$work/reply.json" <<'PY'
import json, sys
run = json.load(open(sys.argv[2]))
reply = json.load(open(sys.argv[3]))
hashed = sum(1 for p in reply["photos"] if p["blur"] is not None)
print(json.dumps({"kind": sys.argv[1], "peak_rss_mb": run["peak_rss_mb"], "photos": run["photos"], "hashed": hashed}))
PY
  done
done | python3 -c '
import json, statistics, sys
runs = {}
for line in sys.stdin:
    r = json.loads(line)
    runs.setdefault(r["kind"], []).append(r)
ref = statistics.median(r["peak_rss_mb"] for r in runs["plain-jpeg"])
for kind, rs in runs.items():
    peak = statistics.median(r["peak_rss_mb"] for r in rs)
    print(json.dumps({"kind": kind, "median_peak_mb": round(peak, 1), "ratio_to_plain": round(peak / ref, 2),
                      "photos": rs[0]["photos"], "hashed": rs[0]["hashed"]}))
'
