#!/usr/bin/env bash
# The avatar cache under a harvest's load, as whole processes: time, peak memory, exit status.
#  1. 16 jobs each storing a 100 MB avatar, against the same downloads kept nowhere, and again
#     under a 3 GiB address-space limit.
#  2. 16 jobs looking up 20 entries that are sparse 250 MiB files.
#  3. A shared sticky folder holding 20,000 entries of another user: 200 avatars of 20 KB stored
#     by this user under a 1 MB limit (needs root to give the files away; the stores then run as
#     BENCH_USER, default 1000).
#   bench/cli/run_cache_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
workload=$build/bin/cache_workload
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

# Runs the workload with the given arguments; prints elapsed seconds, peak MB and exit status.
measure() {
    local label=$1
    shift
    local status=0
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >"$work/out" 2>&1 || status=$?
    local elapsed peak_kb
    read -r elapsed peak_kb < <(tail -n 1 "$work/time")
    printf '%-44s %7.2f s %7d MB  exit %d  %s\n' "$label" "$elapsed" $((peak_kb / 1024)) \
        "$status" "$(tail -n 1 "$work/out")"
}

rm -rf "$work/store"
measure "store 16 x 100 MB, 16 jobs" "$workload" store "$work/store" 16 16 100
measure "the same downloads, no cache" "$workload" nocache 16 16 100
rm -rf "$work/store"
measure "store 16 x 100 MB, 16 jobs, 3 GiB limit" \
    bash -c 'ulimit -v $((3 << 20)); exec "$0" "$@"' "$workload" store "$work/store" 16 16 100
rm -rf "$work/store"

"$workload" sparse "$work/sparse" 20 250
measure "find 20 sparse 250 MiB files, 16 jobs" "$workload" find "$work/sparse" 16 20

if [[ $(id -u) == 0 ]]; then
    "$workload" foreign "$work/shared" 20000
    measure "200 stores beside 20,000 foreign, 1 MB" \
        setpriv --reuid "${BENCH_USER:-1000}" --regid "${BENCH_USER:-1000}" --clear-groups \
        "$workload" shared "$work/shared" 200 1000000
    printf 'foreign entries left: %d of 20000\n' \
        "$(find "$work/shared" -user 65534 -name '*.avatar' | wc -l)"
else
    echo "the shared folder needs root to give files to another user: skipped"
fi
