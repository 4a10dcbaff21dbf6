#!/usr/bin/env bash
# The first-scan comparison: for each FOLDER, one first run of
#   findimagedupes -R -q -t 90% -f DB -- FOLDER
# and three first scans (each with a fresh data folder) plus a rescan by
# build/tavrek-bench; prints the medians, the ratio and tavrek's peak memory.
#   bench/compare_findimagedupes.sh FOLDER...
set -euo pipefail
bench=$(cd "$(dirname "$0")/.." && pwd)/build/tavrek-bench
command -v findimagedupes >/dev/null || { echo "findimagedupes is missing: apt-get install findimagedupes" >&2; exit 1; }
[[ -x $bench ]] || { echo "$bench is missing: run scripts/build first" >&2; exit 1; }
for folder in "$@"; do
  tmp=$(mktemp -d)
  start=$EPOCHREALTIME
  findimagedupes -R -q -t 90% -f "$tmp/DB" -- "$folder" >/dev/null
  reference=$(python3 -c "print($EPOCHREALTIME - $start)")
  runs=()
  for _ in 1 2 3; do
    mkdir -p "$tmp/data" && rm -rf "$tmp/data"/*
    runs+=("$(XDG_DATA_HOME=$tmp/data "$bench" scan "$folder" --repeat 1)")
  done
  rm -rf "$tmp"
  python3 - "$folder" "$reference" "${runs[@]}" <<'PY'
import json, statistics, sys
folder, reference = sys.argv[1], float(sys.argv[2])
runs = [json.loads(r) for r in sys.argv[3:]]
scan = statistics.median(r["scan_seconds"] for r in runs)
rescan = statistics.median(r["rescan_seconds"][0] for r in runs)
peak = max(r["peak_rss_mb"] for r in runs)
print(f"{folder}: {runs[0]['photos']} photos; findimagedupes {reference:.2f} s; tavrek {scan:.2f} s "
      f"({reference / scan:.1f}x), rescan {rescan * 1000:.1f} ms ({scan / rescan:.0f}x), peak {peak:.0f} MB")
PY
done
