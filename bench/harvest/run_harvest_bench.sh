#!/usr/bin/env bash
# The harvest's figures, side by side in one run.
#  1. In process (harvest_bench): a 50-page harvest (1,000 members, 2,050 requests) one request
#     at a time against one curl process fetching the same URLs, without delay and at 20 ms.
#  2. Whole mosaro-collage runs against a sample-forum process with a 20 ms round trip: --jobs 1,
#     --jobs 8, and curl --parallel --parallel-max 8 over the same URLs in the same two waves
#     (ranking pages and panels, then avatars); a run with a warm avatar cache; the worst time
#     from Ctrl-C to exit over 20 tries while an 8-job harvest waits on a server that hangs; the
#     peak memory of the runs.
#   bench/harvest/run_harvest_bench.sh [BUILD_DIR] [--whole-only]     (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
whole_only=${2:-}
work=$(mktemp -d)
forum_pids=()
cleanup() {
    for pid in "${forum_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

if [[ $whole_only != --whole-only ]]; then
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
fi

# Starts a sample-forum process with the given flags; sets $host.
start_forum() {
    local out="$work/forum-${#forum_pids[@]}.out"
    "$build/bin/sample-forum" "$@" >"$out" &
    forum_pids+=($!)
    for _ in $(seq 100); do
        grep -q listening "$out" 2>/dev/null && break
        sleep 0.05
    done
    host=$(sed -n 's/^listening on //p' "$out")
}

# Runs mosaro-collage on the 50-page forum with extra flags; sets $elapsed and $peak_mb.
collage() {
    MOSARO_FORUM_HOST=$host /usr/bin/time -o "$work/time" -f '%e %M' \
        "$build/bin/mosaro-collage" --forum bench --pages 50 "$@" 2>/dev/null
    local peak_kb
    read -r elapsed peak_kb <"$work/time"
    peak_mb=$((peak_kb / 1024))
}

start_forum --members 1000 --rtt 20
# The forum draws each avatar on its first request; a first harvest has it draw them all, so that
# every measured run below is served alike.
collage --jobs 8 --no-cache --output "$work/warm-up.bmp"
collage --jobs 1 --no-cache --output "$work/one.bmp" --report "$work/one.jsonl"
jobs1=$elapsed jobs1_mb=$peak_mb
collage --jobs 8 --no-cache --output "$work/eight.bmp" --report "$work/eight.jsonl"
jobs8=$elapsed jobs8_mb=$peak_mb
cmp -s "$work/one.bmp" "$work/eight.bmp" && same=identical || same=DIFFERENT

# The same URLs for curl, in the harvest's two waves.
python3 - "$work/one.jsonl" "http://$host" "$work" <<'PY'
import json, sys
report, origin, work = sys.argv[1], sys.argv[2], sys.argv[3]
members = [json.loads(line) for line in open(report)]
first = [f"{origin}/f/like/furank?kw=%62%65%6E%63%68&pn={n}" for n in range(1, 51)]
first += [f"{origin}/i/data/panel?un={m['forum_name']}" for m in members]
second = [m["avatar"] for m in members if m["avatar"]]
for name, urls in (("wave1", first), ("wave2", second)):
    with open(f"{work}/{name}.curl", "w") as config:
        for url in urls:
            config.write(f'url = "{url}"\noutput = "/dev/null"\n')
print(f"curl waves: {len(first)} + {len(second)} URLs", file=sys.stderr)
PY
start=$(date +%s.%N)
curl -s --parallel --parallel-max 8 -K "$work/wave1.curl" 2>/dev/null
curl -s --parallel --parallel-max 8 -K "$work/wave2.curl" 2>/dev/null
curl8=$(echo "$(date +%s.%N) - $start" | bc)

collage --jobs 8 --cache-dir "$work/cache" --output "$work/cold.bmp"
collage --jobs 8 --cache-dir "$work/cache" --output "$work/warm.bmp" --report "$work/warm.jsonl"
warm=$elapsed warm_mb=$peak_mb
from_cache=$(grep -c '"from_cache":true' "$work/warm.jsonl" || true)

# Ctrl-C while eight requests wait on a server that never answers.
start_forum --members 1000 --rtt 60000
stop_ms=$(MOSARO_FORUM_HOST=$host python3 - "$build/bin/mosaro-collage" "$work/stop.bmp" <<'PY'
import signal, subprocess, sys, time
worst = 0.0
for _ in range(20):
    child = subprocess.Popen([sys.argv[1], "--forum", "bench", "--pages", "50", "--jobs", "8",
                              "--no-cache", "--output", sys.argv[2]],
                             stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    time.sleep(0.3)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    child.wait()
    worst = max(worst, time.monotonic() - sent)
print(f"{worst * 1000:.0f}")
PY
)

python3 - "$jobs1" "$jobs8" "$curl8" "$warm" "$stop_ms" "$same" "$from_cache" \
    "$jobs1_mb" "$jobs8_mb" "$warm_mb" <<'PY'
import sys
jobs1, jobs8, curl8, warm, stop_ms = map(float, sys.argv[1:6])
same, from_cache = sys.argv[6], sys.argv[7]
jobs1_mb, jobs8_mb, warm_mb = sys.argv[8:11]
print("mosaro-collage --forum bench --pages 50 (1,000 members, 2,050 requests), RTT 20 ms:")
print(f"  --jobs 1                           {jobs1:6.2f} s   peak RSS {jobs1_mb} MB")
print(f"  --jobs 8                           {jobs8:6.2f} s   peak RSS {jobs8_mb} MB"
      f"   (picture {same} to --jobs 1)")
print(f"  curl --parallel --parallel-max 8   {curl8:6.2f} s   (two waves)")
print(f"  --jobs 8 ratio to curl             {jobs8 / curl8:6.2f}     (target <= 1.25, and under 7 s)")
print(f"  --jobs 8, warm cache               {warm:6.2f} s   peak RSS {warm_mb} MB"
      f"   ({from_cache} of 1000 from the cache; target under 4 s)")
print(f"  Ctrl-C to exit, worst of 20        {stop_ms:6.0f} ms  (target 200 ms)")
print("  peak memory target: under 200 MB")
PY
