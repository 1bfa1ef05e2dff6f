#!/usr/bin/env bash
# Mount_bench.sh [RUNS]: reading every file of the corpus's tree/ through `qvb mount`
# (`cat` of each file, in listing order) against `qvb extract` of the same archive, in
# the same run. Each run mounts afresh, so no read finds the kernel's cache filled by the
# last one. Prints median wall times and the ratio ours/peer (target <= 1.5). Needs
# /dev/fuse and fusermount3; uses $QVB_BENCH_CORPUS and $QVB_BENCH_TMP (default
# /tmp/qvb-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
corpus=${QVB_BENCH_CORPUS:-$PWD/bench-corpus}
work=${QVB_BENCH_TMP:-/tmp/qvb-bench}
qvb=$PWD/build/bin/qvb
[ -x "$qvb" ] || { echo "build the release tree first (scripts/build release)" >&2; exit 1; }
[ -c /dev/fuse ] || { echo "no /dev/fuse: cannot mount" >&2; exit 1; }
mkdir -p "$work"
archive=$work/mount-tree.qvb
[ -f "$archive" ] || "$qvb" create "$archive" "$corpus/tree" >/dev/null
mnt=$work/mnt
mkdir -p "$mnt"
trap 'fusermount3 -u "$mnt" 2>/dev/null || true' EXIT

# seconds COMMAND...: the wall time of one run
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
cat_all() { (cd "$mnt" && find . -type f -print0 | xargs -0 cat) >/dev/null; }

: > "$work/mount-cat.times"
: > "$work/extract.times"
for ((i = 0; i < runs; ++i)); do
    "$qvb" mount "$archive" "$mnt"
    seconds cat_all >> "$work/mount-cat.times"
    "$qvb" unmount "$mnt"
    rm -rf "$work/x-mount"
    sync
    seconds "$qvb" extract "$archive" "$work/x-mount" >> "$work/extract.times"
done
rm -rf "$work/x-mount"
ours=$(median < "$work/mount-cat.times")
peer=$(median < "$work/extract.times")
printf 'median of %d runs: cat through the mount %.3f s | qvb extract %.3f s | ratio %.2fx (target <= 1.5)\n' \
    "$runs" "$ours" "$peer" "$(echo "$ours / $peer" | bc -l)"
