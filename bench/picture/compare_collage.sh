#!/bin/sh
# Times whole processes making the same group picture side by side: mosaro-collage against
# ImageMagick montage, libvips, Pillow and the floor (decoding the JPEGs and writing as many
# bytes), for 1,000 avatars 10 to a row and 10,000 avatars 100 to a row, 100 x 100 each.
# Prints median wall time (hyperfine), peak RSS (/usr/bin/time -v) and the ratios.
#
#   bench/picture/compare_collage.sh [BUILD_DIR] [WORK_DIR] [RUNS]
# SLOW_PEERS=0 leaves out montage and vips (several minutes at 10,000 avatars).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=${2:-/tmp/mosaro-collage-bench}
runs=${3:-7}
slow_peers=${SLOW_PEERS:-1}
python=/usr/bin/python3
mkdir -p "$work"

for tool in hyperfine montage vips /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare_collage: $tool is missing" >&2; exit 2; }
done

run_case() {
    n=$1 k=$2 s=$3
    avatars="$work/avatars-$n"
    if [ ! -f "$avatars/$(printf %05d "$n").jpg" ]; then
        "$build/bin/make_avatar_fixtures" "$avatars" "$n"
    fi
    rows=$(( (n + k - 1) / k ))
    bytes=$(( 54 + ((k * s * 3 + 3) / 4 * 4) * rows * s ))
    out="$work/out-$n"
    mkdir -p "$out"
    cases_runs=$runs
    [ "$n" -gt 1000 ] && cases_runs=$(( runs < 3 ? runs : 3 ))

    mosaro="$build/bin/mosaro-collage --from-dir $avatars --per-row $k --size $s --output $out/mosaro.bmp"
    pillow="$python $here/pillow_collage.py $avatars $k $s $out/pillow.bmp"
    montage="sh -c 'cd $avatars && montage *.jpg -tile ${k}x -geometry ${s}x${s}+0+0 -background white BMP3:$out/montage.bmp'"
    vips="sh -c 'cd $avatars && vips arrayjoin \"\$(ls)\" $out/joined.v --across $k && vips resize $out/joined.v $out/resized.v $(echo "$s / 110" | bc -l) && vips magicksave $out/resized.v $out/vips.bmp --format BMP3'"
    floor="$build/bin/decode_floor $avatars $out/floor.bmp $bytes"

    echo "== N = $n, K = $k, S = $s: picture $bytes bytes, $cases_runs runs" >&2
    hyperfine --style basic --warmup 1 --runs "$cases_runs" --export-json "$work/times-$n.json" \
        -n mosaro-collage "$mosaro" -n pillow "$pillow" -n floor "$floor" >&2
    # The slow peers take seconds a run: two runs each are enough to place them. At 10,000
    # avatars montage may stop at ImageMagick's resource policy; its row then reads as failed.
    if [ "$slow_peers" = 1 ]; then
        hyperfine --style basic --ignore-failure --runs 2 --export-json "$work/times-slow-$n.json" \
            -n montage "$montage" -n vips "$vips" >&2
        peers="mosaro-collage pillow montage vips floor"
    else
        echo '{"results": []}' > "$work/times-slow-$n.json"
        peers="mosaro-collage pillow floor"
    fi

    : > "$work/rss-$n.txt"
    for name in $peers; do
        case $name in
            mosaro-collage) cmd=$mosaro ;; pillow) cmd=$pillow ;; montage) cmd=$montage ;;
            vips) cmd=$vips ;; floor) cmd=$floor ;;
        esac
        # sh -c children: time -v reports the largest of the processes it waited for.
        kb=$(eval /usr/bin/time -v "$cmd" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
        echo "$name ${kb:-0}" >> "$work/rss-$n.txt"
    done

    "$python" - "$work/times-$n.json" "$work/times-slow-$n.json" "$work/rss-$n.txt" "$n" "$k" "$s" "$out" <<'PY'
import json, math, sys
from PIL import Image, ImageChops, ImageStat
fast, slow, rss, out = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[7]
n, k, s = (int(v) for v in sys.argv[4:7])
results = json.load(open(fast))["results"] + json.load(open(slow))["results"]
med = {r["command"]: r["median"] for r in results}
cpu = {r["command"]: r["user"] + r["system"] for r in results}
mem = dict(line.split() for line in open(rss) if len(line.split()) == 2)
rows = (n + k - 1) // k
canvas = ((k * s * 3 + 3) // 4 * 4) * rows * s
decoded = n * 110 * 110 * 3
m = med["mosaro-collage"]
print(f"\nN = {n}, K = {k}, S = {s}")
print(f"{'tool':16} {'median s':>9} {'x mosaro':>9} {'CPU s':>7} {'peak RSS MiB':>13}")
for name in [name for name in ["mosaro-collage", "pillow", "montage", "vips", "floor"] if name in med]:
    print(f"{name:16} {med[name]:9.3f} {med[name] / m:9.2f} {cpu[name]:7.3f} {int(mem[name]) / 1024:13.1f}")
budget = (canvas + decoded) * 1.2
print(f"memory budget (canvas {canvas / 2**20:.1f} MiB + decoded {decoded / 2**20:.1f} MiB) x 1.2 = "
      f"{budget / 2**20:.1f} MiB; mosaro-collage used {int(mem['mosaro-collage']) / 1024:.1f} MiB")
a = Image.open(f"{out}/mosaro.bmp").convert("RGB")
b = Image.open(f"{out}/pillow.bmp").convert("RGB")
mse = sum(v * v for v in ImageStat.Stat(ImageChops.difference(a, b)).rms) / 3
print(f"mosaro-collage vs Pillow bilinear: PSNR {10 * math.log10(255 ** 2 / mse) if mse else float('inf'):.1f} dB")
PY
}

run_case 1000 10 100
run_case 10000 100 100
