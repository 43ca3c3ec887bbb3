#!/usr/bin/env bash
# Peak memory of harvests whose every member has the same avatar that decodes large: 32 members
# (two ranking pages, 20 and 12), the avatar an 8000 x 8000 picture with alpha of 250 to 300 KB, just
# short of the decompression-bomb ratio, as an interlaced PNG and as a lossless WebP. Each is
# harvested with --jobs 1, 6 and 16 under /usr/bin/time -v; the table gives the peak resident
# memory, the wall time, the exit status and how many cells were drawn. The image budget is the
# default one unless MOSARO_IMAGE_BUDGET_MB is set; the peak should stay within the budget plus
# a fixed overhead (about 0.3 GB: the program, the decoders' rows, the canvas) whatever --jobs is.
#   bench/harvest/run_budget_bench.sh [BUILD_DIR] [MOSARO_COLLAGE]
# (default: build and BUILD_DIR/bin/mosaro-collage; another program can be measured against the
# same forum). Needs Pillow with WebP and libvips-tools to make the avatars; takes minutes.
set -euo pipefail
build=$(realpath "${1:-build}")
collage=$(realpath "${2:-$build/bin/mosaro-collage}")
work=$(mktemp -d)
forum_pid=
cleanup() {
    [[ -n $forum_pid ]] && kill "$forum_pid" 2>/dev/null && wait "$forum_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The avatars: a flat colour at 150 of 255 opacity, which deflate shrinks a thousandfold at most,
# so that the PNG stays just past 192,000 bytes (8000 x 8000 x 3 / 1000) and is no bomb; the
# lossless WebP would shrink far more and gets a 240 x 240 block of noise to stay past it.
/usr/bin/python3 - "$work" <<'PY'
import random, sys
from PIL import Image
folder = sys.argv[1]
random.seed(21)
picture = Image.new("RGBA", (8000, 8000), (40, 90, 160, 150))
picture.save(f"{folder}/plain.png", compress_level=9)
picture.paste(Image.frombytes("RGBA", (240, 240), random.randbytes(240 * 240 * 4)), (3880, 3880))
picture.save(f"{folder}/avatar.webp", lossless=True, quality=100, method=0)
PY
vips copy "$work/plain.png" "$work/avatar.png[interlace,compression=9]"
rm "$work/plain.png"

for avatar in avatar.png avatar.webp; do
    printf '%s: %s bytes\n' "$avatar" "$(stat -c %s "$work/$avatar")"
    "$build/bin/sample-forum" --members 32 --avatar-file "$work/$avatar" >"$work/forum.out" &
    forum_pid=$!
    for _ in $(seq 100); do
        grep -q listening "$work/forum.out" 2>/dev/null && break
        sleep 0.05
    done
    host=$(sed -n 's/^listening on //p' "$work/forum.out")
    printf '  %-8s %10s %9s %6s %7s %10s\n' jobs 'peak RSS' 'wall' exit drawn too_large
    for jobs in 1 6 16; do
        status=0
        MOSARO_FORUM_HOST=$host /usr/bin/time -v -o "$work/time" "$collage" --forum bench \
            --pages 2 --per-row 8 --size 100 --jobs "$jobs" --no-cache \
            --report "$work/report.json" --output "$work/out.png" 2>/dev/null || status=$?
        peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
        wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
        drawn=$(grep -c '"outcome":"drawn"' "$work/report.json" || true)
        large=$(grep -c '"outcome":"too_large"' "$work/report.json" || true)
        printf '  %-8s %7d MB %9s %6d %7s %10s\n' "$jobs" $((peak_kb / 1024)) "$wall" "$status" \
            "$drawn" "$large"
    done
    kill "$forum_pid" && wait "$forum_pid" 2>/dev/null || true
    forum_pid=
done
