#!/usr/bin/env bash
# The harvest's figures: a 50-page harvest (1,000 members, 2,050 requests) against one curl
# process fetching the same URLs, without delay and with a 20 ms round trip, and the peak memory
# of a whole mosaro-collage run of the same forum.
#   bench/harvest/run_harvest_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
forum_pid=
cleanup() {
    [[ -n $forum_pid ]] && kill "$forum_pid" 2>/dev/null && wait "$forum_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$build/bin/harvest_bench" --benchmark_format=json --benchmark_out="$work/bench.json" \
    --benchmark_out_format=json >/dev/null
python3 - "$work/bench.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0] + "/" + b["name"].split("/")[1]: b
        for b in json.load(open(sys.argv[1]))["benchmarks"]}
def seconds(name):
    return runs[name]["real_time"] / 1000.0
for rtt in (0, 20):
    harvest, curl = seconds(f"BM_Harvest/{rtt}"), seconds(f"BM_CurlProcess/{rtt}")
    print(f"RTT {rtt:2d} ms: harvest {harvest:6.2f} s, curl -K {curl:6.2f} s, ratio {harvest / curl:4.2f}"
          f", peak RSS (bench process, forum included) {runs[f'BM_Harvest/{rtt}']['peak_rss_MB']:.0f} MB")
print(f"target at RTT 0: ratio <= 1.5; at RTT 20: harvest <= {1.1 * 2050 * 0.020:.1f} s")
PY

# A whole run of the headless front end against a sample-forum process.
"$build/bin/sample-forum" --members 1000 >"$work/forum.out" &
forum_pid=$!
for _ in $(seq 100); do
    grep -q listening "$work/forum.out" 2>/dev/null && break
    sleep 0.05
done
host=$(sed -n 's/^listening on //p' "$work/forum.out")
MOSARO_FORUM_HOST=$host /usr/bin/time -o "$work/time" -f '%e %M' \
    "$build/bin/mosaro-collage" --forum bench --pages 50 --output "$work/out.bmp" 2>/dev/null
read -r elapsed peak_kb <"$work/time"
echo "mosaro-collage --forum bench --pages 50: ${elapsed} s, peak RSS $((peak_kb / 1024)) MB" \
    "(target: under 200 MB)"
