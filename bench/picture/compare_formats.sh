#!/bin/sh
# Times whole processes writing the 10,000-avatar group picture (100 to a row, 100 x 100 each:
# 10000 x 10000 pixels) as PNG and as JPEG: mosaro-collage against a Pillow script doing the
# same whole job (decode, scale, place, save) and libvips (arrayjoin, resize, pngsave/jpegsave).
# PNG at the same level for all (PNG_LEVEL, default 1, mosaro-collage's default); JPEG at
# quality 90, 4:2:0: the peers with optimised Huffman tables, mosaro-collage with the standard
# ones, as it encodes pictures of 4 Mi pixels or more in stripes on every core. Prints median wall time (hyperfine), CPU time,
# peak RSS (/usr/bin/time -v) and file size, with the ratios to mosaro-collage.
#
#   bench/picture/compare_formats.sh [BUILD_DIR] [WORK_DIR] [RUNS]
# vips is left out with a note when libvips-tools is not installed, and with SLOW_PEERS=0.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=${2:-/tmp/mosaro-collage-bench}
runs=${3:-3}
level=${PNG_LEVEL:-1}
python=/usr/bin/python3
n=10000 k=100 s=100
mkdir -p "$work"

for tool in hyperfine /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "compare_formats: $tool is missing" >&2; exit 2; }
done
vips_peer=${SLOW_PEERS:-1}
[ "$vips_peer" = 0 ] || command -v vips >/dev/null || {
    vips_peer=0
    echo "compare_formats: vips is missing (apt-get install libvips-tools): left out" >&2
}

avatars="$work/avatars-$n"
if [ ! -f "$avatars/$(printf %05d "$n").jpg" ]; then
    "$build/bin/make_avatar_fixtures" "$avatars" "$n"
fi
out="$work/out-formats"
mkdir -p "$out"
scale=$(echo "$s / 110" | bc -l)

for format in png jpg; do
    case $format in
        png) vips_save="pngsave $out/resized.v $out/vips.png --compression $level" ;;
        jpg) vips_save="jpegsave $out/resized.v $out/vips.jpg --Q 90 --optimize-coding --subsample-mode on" ;;
    esac
    mosaro="$build/bin/mosaro-collage --from-dir $avatars --per-row $k --size $s --output $out/mosaro.$format --png-level $level"
    pillow="$python $here/pillow_collage.py $avatars $k $s $out/pillow.$format $level"
    vips="sh -c 'cd $avatars && vips arrayjoin \"\$(ls)\" $out/joined.v --across $k && vips resize $out/joined.v $out/resized.v $scale && vips $vips_save'"

    echo "== $format: N = $n, K = $k, S = $s, $runs runs; load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
    if [ "$vips_peer" = 1 ]; then
        hyperfine --style basic --runs "$runs" --export-json "$work/times-$format.json" \
            -n mosaro-collage "$mosaro" -n pillow "$pillow" -n vips "$vips" >&2
        peers="mosaro-collage pillow vips"
    else
        hyperfine --style basic --runs "$runs" --export-json "$work/times-$format.json" \
            -n mosaro-collage "$mosaro" -n pillow "$pillow" >&2
        peers="mosaro-collage pillow"
    fi
    : > "$work/rss-$format.txt"
    for name in $peers; do
        case $name in
            mosaro-collage) cmd=$mosaro ;; pillow) cmd=$pillow ;; vips) cmd=$vips ;;
        esac
        # sh -c children: time -v reports the largest of the processes it waited for.
        kb=$(eval /usr/bin/time -v "$cmd" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
        echo "$name ${kb:-0}" >> "$work/rss-$format.txt"
    done
done
echo "load after the runs: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

"$python" - "$work" "$out" "$n" "$k" "$s" "$level" <<'PY'
import json, os, sys
work, out = sys.argv[1], sys.argv[2]
n, k, s, level = (int(v) for v in sys.argv[3:7])
canvas = (k * s * 3 + 3) // 4 * 4 * ((n + k - 1) // k) * s
print(f"\nN = {n}, K = {k}, S = {s}: canvas {canvas / 2**20:.1f} MiB, target peak "
      f"{canvas * 1.1 / 2**20:.1f} MiB; PNG level {level}, JPEG quality 90 4:2:0")
print(f"{'format':6} {'tool':15} {'median s':>9} {'x mosaro':>9} {'CPU s':>7} {'peak MiB':>9} "
      f"{'bytes':>11} {'x pillow':>9}")
for fmt in ("png", "jpg"):
    results = json.load(open(f"{work}/times-{fmt}.json"))["results"]
    med = {r["command"]: r["median"] for r in results}
    cpu = {r["command"]: r["user"] + r["system"] for r in results}
    mem = dict(line.split() for line in open(f"{work}/rss-{fmt}.txt") if len(line.split()) == 2)
    size = {name: os.path.getsize(f"{out}/{name.split('-')[0]}.{fmt}") for name in med}
    for name in med:
        print(f"{fmt:6} {name:15} {med[name]:9.2f} {med[name] / med['mosaro-collage']:9.2f} "
              f"{cpu[name]:7.2f} {int(mem[name]) / 1024:9.1f} {size[name]:11} "
              f"{size[name] / size['pillow']:9.3f}")
PY
