#!/usr/bin/env bash
# A forum that sets new cookies on every answer must not slow a harvest down: whole
# mosaro-collage runs over 400 members (20 pages) of a sample forum that sets 0, then COOKIES
# (default 50) new cookies on every answer, each VALUE_BYTES long (default 8), timed with their
# peak memory. The store keeps the newest cookies only, so the second run should take no more
# than 1.5 times the first. The two alternate RUNS times; the ratio is of their medians.
#   bench/web/cookie_flood.sh [BUILD_DIR] [COOKIES] [VALUE_BYTES] [RUNS]   (default: build 50 8 5)
# MOSARO_COLLAGE names another mosaro-collage to time, e.g. one built from an earlier commit.
set -euo pipefail
build=$(realpath "${1:-build}")
cookies=${2:-50}
value_bytes=${3:-8}
runs=${4:-5}
collage=${MOSARO_COLLAGE:-$build/bin/mosaro-collage}
work=$(mktemp -d)
forum_pid=
cleanup() {
    [ -n "$forum_pid" ] && kill "$forum_pid" 2>/dev/null && wait "$forum_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Runs a harvest of 400 members against a fresh forum that sets $1 new cookies per answer.
run() {
    "$build/bin/sample-forum" --members 400 --new-cookies "$1" --cookie-bytes "$value_bytes" \
        >"$work/forum.out" &
    forum_pid=$!
    for _ in $(seq 100); do
        grep -q listening "$work/forum.out" 2>/dev/null && break
        sleep 0.05
    done
    local host
    host=$(sed -n 's/^listening on //p' "$work/forum.out")
    MOSARO_FORUM_HOST=$host /usr/bin/time -o "$work/time" -f '%e %U %S %M' \
        "$collage" --forum flood --pages 20 --no-cache -q \
        --output "$work/flood.bmp" || echo "mosaro-collage failed: exit $?"
    kill "$forum_pid" && wait "$forum_pid" 2>/dev/null || true
    forum_pid=
    local seconds user system peak_kb
    read -r seconds user system peak_kb <"$work/time"
    printf '%4d new cookies per answer: %6.2f s (CPU %5.2f s), peak %4d MB\n' "$1" "$seconds" \
        "$(python3 -c "print($user + $system)")" $((peak_kb / 1024))
    echo "$seconds" >>"$work/seconds-$1"
}

for _ in $(seq "$runs"); do
    run 0
    run "$cookies"
done
python3 - "$work/seconds-0" "$work/seconds-$cookies" <<'PY'
import statistics, sys
none, many = (statistics.median(map(float, open(path).read().split())) for path in sys.argv[1:])
print(f"medians {none:.2f} s and {many:.2f} s: ratio {many / max(none, 0.01):.2f} (target <= 1.5)")
PY
