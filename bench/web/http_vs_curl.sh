#!/usr/bin/env bash
# Times COUNT (2,000) sequential HttpRequest GETs of a 2 KB page from the sample forum against
# one `curl -K` process fetching the same addresses over one kept-alive connection. Builds
# nothing: run it after building sample-forum and http_request_bench.
#   bench/web/http_vs_curl.sh [BIN_DIR]      (default build/bin; COUNT=N to change the count)
set -euo pipefail

bin=${1:-build/bin}
count=${COUNT:-2000}
for program in sample-forum http_request_bench; do
    [[ -x "$bin/$program" ]] || { echo "missing $bin/$program: build it first" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }

work=$(mktemp -d)
forum_pid=
cleanup() {
    [[ -n "$forum_pid" ]] && kill "$forum_pid" 2>/dev/null && wait "$forum_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$bin/sample-forum" --lifetime 600 >"$work/forum.out" &
forum_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on ' "$work/forum.out" 2>/dev/null && break
    sleep 0.05
done
host=$(sed -n 's/^listening on //p' "$work/forum.out")
[[ -n "$host" ]] || { echo "the sample forum did not start" >&2; exit 1; }
base="http://$host/test/bytes?n=2048&i="

for i in $(seq "$count"); do
    printf 'url = "%s%d"\noutput = "/dev/null"\n' "$base" "$i"
done >"$work/curl.conf"

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }
start=$(now)
curl --silent --show-error --fail -K "$work/curl.conf"
curl_seconds=$(since "$start")

start=$(now)
"$bin/http_request_bench" "$base" "$count"
ours_seconds=$(since "$start")

awk -v n="$count" -v c="$curl_seconds" -v o="$ours_seconds" 'BEGIN {
    printf "%d GETs of a 2 KB page\n", n
    printf "curl -K (one process):   %.3f s\n", c
    printf "HttpRequest (one thread): %.3f s\n", o
    printf "ratio HttpRequest / curl: %.2f\n", o / c
}'
