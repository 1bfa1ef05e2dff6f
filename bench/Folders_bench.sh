#!/usr/bin/env bash
# Folders_bench.sh [RUNS] [LZMA_RUNS]: qvb create / extract / list against their peers on
# the same files, in the same run: `tar -c | lz4 -1` for create, `tar -x` for extract,
# `unzip -l` for list, and (when LZMA_RUNS > 0) `qvb create --style lzma` against
# `tar -c | xz -6`. `create-seq` and `extract-seq` are the same commands with
# QVB_THREADS=1 (everything on one thread), the peer that shows what the threads give. Prints median wall times, the ratio ours/peer, the median CPU time
# (user + system, all threads) and peak memory (/usr/bin/time %M: the largest single
# process of a pipeline). Uses $QVB_BENCH_CORPUS (tree/ and tree100k/) and keeps the
# peers' inputs and the archives of 100 000 and 1 000 000 entries (list-100k, list-1m) in
# $QVB_BENCH_TMP (default /tmp/qvb-bench). QVB_BENCH_NO_LIST=1 leaves out the list rows.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
lzma_runs=${2:-0}
corpus=${QVB_BENCH_CORPUS:-$PWD/bench-corpus}
work=${QVB_BENCH_TMP:-/tmp/qvb-bench}
qvb=$PWD/build/bin/qvb
[ -x "$qvb" ] || { echo "build the release tree first (scripts/build release)" >&2; exit 1; }
for tool in tar lz4 xz zip unzip bc /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
mkdir -p "$work"
# inputs made from an older corpus would name files that are gone
if [ -f "$work/tree.files" ] && [ "$corpus/MANIFEST.txt" -nt "$work/tree.files" ]; then
    rm -f "$work"/tree.files "$work"/tree100k.files "$work"/tree.tar "$work"/tree100k.zip \
        "$work"/tree100k.qvb
fi

# qvb never enters dot-folders: the peers get exactly the files qvb stores.
file_list() {
    (cd "$1" && find . -name '.?*' -type d -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort)
}
[ -f "$work/tree.files" ] || file_list "$corpus/tree" > "$work/tree.files"
[ -f "$work/tree100k.files" ] || file_list "$corpus/tree100k" > "$work/tree100k.files"
[ -f "$work/tree.tar" ] ||
    tar -C "$corpus/tree" -cf "$work/tree.tar" --no-recursion -T "$work/tree.files"
[ -f "$work/tree100k.zip" ] || [ -n "${QVB_BENCH_NO_LIST:-}" ] ||
    (cd "$corpus/tree100k" && zip -q -0 "$work/tree100k.zip" -@ < "$work/tree100k.files")
[ -f "$work/tree100k.qvb" ] || [ -n "${QVB_BENCH_NO_LIST:-}" ] || "$qvb" create "$work/tree100k.qvb" "$corpus/tree100k" --style none
# 1 000 000 and 100 000 empty files in folders of 1000 (names of 15 characters), made once
for count in 100000 1000000; do
    [ -n "${QVB_BENCH_NO_LIST:-}" ] && break
    [ -f "$work/entries$count.qvb" ] || "$PWD/build/bin/qvb_make_entries" "$work/entries$count.qvb" "$count"
done

# run NAME COMMAND...: one timed run; appends "seconds kilobytes cpu-seconds" to
# $work/NAME.times (the CPU time of the command and every process it waited for)
run() {
    local name=$1
    shift
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%M %U %S' -o "$work/$name.rss" "$@" >/dev/null
    end=$(date +%s.%N)
    read -r rss user sys < "$work/$name.rss"
    echo "$(echo "$end - $start" | bc) $rss $(echo "$user + $sys" | bc)" >> "$work/$name.times"
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
report() {
    local ours=$1 peer=$2 target=$3
    local t1 t2 m1 m2 c1 c2
    t1=$(cut -d' ' -f1 "$work/$ours.times" | median)
    t2=$(cut -d' ' -f1 "$work/$peer.times" | median)
    m1=$(cut -d' ' -f2 "$work/$ours.times" | sort -n | tail -1)
    m2=$(cut -d' ' -f2 "$work/$peer.times" | sort -n | tail -1)
    c1=$(cut -d' ' -f3 "$work/$ours.times" | median)
    c2=$(cut -d' ' -f3 "$work/$peer.times" | median)
    printf '%-12s %8.3f s cpu %7.2f s %7.1f MiB | %-10s %8.3f s cpu %7.2f s %7.1f MiB | ratio %5.2fx (target <= %s)\n' \
        "$ours" "$t1" "$c1" "$(echo "$m1 / 1024" | bc -l)" "$peer" "$t2" "$c2" \
        "$(echo "$m2 / 1024" | bc -l)" "$(echo "$t1 / $t2" | bc -l)" "$target"
}

rm -f "$work"/*.times
for ((i = 0; i < runs; ++i)); do
    run create-auto "$qvb" create "$work/out.qvb" "$corpus/tree" --style "${QVB_BENCH_STYLE:-automatic}"
    run create-seq env QVB_THREADS=1 "$qvb" create "$work/out-seq.qvb" "$corpus/tree" --style "${QVB_BENCH_STYLE:-automatic}"
    run tar-lz4 sh -c "tar -C '$corpus/tree' -c --no-recursion -T '$work/tree.files' | lz4 -1 -q > '$work/out.tar.lz4'"
    rm -rf "$work/x-ours" "$work/x-tar"
    mkdir "$work/x-tar"
    sync
    run extract "$qvb" extract "$work/out.qvb" "$work/x-ours"
    rm -rf "$work/x-ours"
    sync
    run extract-seq env QVB_THREADS=1 "$qvb" extract "$work/out.qvb" "$work/x-ours"
    run tar-x tar -C "$work/x-tar" -xf "$work/tree.tar"
    [ -n "${QVB_BENCH_NO_LIST:-}" ] && continue
    run list "$qvb" list "$work/tree100k.qvb"
    run list-json "$qvb" list --json "$work/tree100k.qvb"
    run unzip-l unzip -l "$work/tree100k.zip"
    run list-1m "$qvb" list "$work/entries1000000.qvb"
    run list-100k "$qvb" list "$work/entries100000.qvb"
done
rm -rf "$work/x-ours" "$work/x-tar"
for ((i = 0; i < lzma_runs; ++i)); do
    run create-lzma "$qvb" create "$work/out-lzma.qvb" "$corpus/tree" --style lzma
    run tar-xz sh -c "tar -C '$corpus/tree' -c --no-recursion -T '$work/tree.files' | xz -6 -q > '$work/out.tar.xz'"
done
if cmp -s "$work/out.qvb" "$work/out-seq.qvb"; then
    echo "create on the pool and on one thread: identical archives"
else
    echo "create on the pool and on one thread: the archives DIFFER"
fi
echo "median of $runs runs ($lzma_runs for lzma); cpu: user + system of all threads; memory: peak RSS of the largest process"
report create-auto tar-lz4 0.8
report create-auto create-seq 1.0
[ "$lzma_runs" -gt 0 ] && report create-lzma tar-xz 1.0
report extract tar-x 0.9
report extract extract-seq 1.0
[ -n "${QVB_BENCH_NO_LIST:-}" ] && exit 0
report list unzip-l 0.5
report list-json unzip-l 1.0
# linear time: 10x the entries in at most 10.5x the time; peak memory at most 150 bytes an entry
report list-1m list-100k 10.5
