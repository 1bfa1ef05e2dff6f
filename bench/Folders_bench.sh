#!/usr/bin/env bash
# Folders_bench.sh [RUNS]: qvb create / extract / list against their peers on the same
# files, in the same run: `tar -c | lz4 -1` for create, `tar -x` for extract, `unzip -l`
# for list. Prints median wall times, the ratio ours/peer and peak memory (/usr/bin/time
# %M: the largest single process of a pipeline). Uses $QVB_BENCH_CORPUS (tree/ and
# tree100k/) and keeps the peers' inputs in $QVB_BENCH_TMP (default /tmp/qvb-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
corpus=${QVB_BENCH_CORPUS:-$PWD/bench-corpus}
work=${QVB_BENCH_TMP:-/tmp/qvb-bench}
qvb=$PWD/build/bin/qvb
[ -x "$qvb" ] || { echo "build the release tree first (scripts/build release)" >&2; exit 1; }
for tool in tar lz4 zip unzip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
mkdir -p "$work"

# qvb never enters dot-folders: the peers get exactly the files qvb stores.
file_list() {
    (cd "$1" && find . -name '.?*' -type d -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort)
}
[ -f "$work/tree.files" ] || file_list "$corpus/tree" > "$work/tree.files"
[ -f "$work/tree100k.files" ] || file_list "$corpus/tree100k" > "$work/tree100k.files"
[ -f "$work/tree.tar" ] ||
    tar -C "$corpus/tree" -cf "$work/tree.tar" --no-recursion -T "$work/tree.files"
[ -f "$work/tree100k.zip" ] ||
    (cd "$corpus/tree100k" && zip -q -0 "$work/tree100k.zip" -@ < "$work/tree100k.files")
[ -f "$work/tree100k.qvb" ] || "$qvb" create "$work/tree100k.qvb" "$corpus/tree100k" --style none

# run NAME COMMAND...: one timed run; appends "seconds kilobytes" to $work/NAME.times
run() {
    local name=$1
    shift
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/$name.rss" "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$(echo "$end - $start" | bc) $(cat "$work/$name.rss")" >> "$work/$name.times"
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
report() {
    local ours=$1 peer=$2 target=$3
    local t1 t2 m1 m2
    t1=$(cut -d' ' -f1 "$work/$ours.times" | median)
    t2=$(cut -d' ' -f1 "$work/$peer.times" | median)
    m1=$(cut -d' ' -f2 "$work/$ours.times" | sort -n | tail -1)
    m2=$(cut -d' ' -f2 "$work/$peer.times" | sort -n | tail -1)
    printf '%-16s %8.3f s %8.1f MiB | %-16s %8.3f s %8.1f MiB | ratio %5.2fx (target <= %s)\n' \
        "$ours" "$t1" "$(echo "$m1 / 1024" | bc -l)" "$peer" "$t2" "$(echo "$m2 / 1024" | bc -l)" \
        "$(echo "$t1 / $t2" | bc -l)" "$target"
}

rm -f "$work"/*.times
for ((i = 0; i < runs; ++i)); do
    run create-auto "$qvb" create "$work/out.qvb" "$corpus/tree" --style "${QVB_BENCH_STYLE:-automatic}"
    run tar-lz4 sh -c "tar -C '$corpus/tree' -c --no-recursion -T '$work/tree.files' | lz4 -1 -q > '$work/out.tar.lz4'"
    rm -rf "$work/x-ours" "$work/x-tar"
    mkdir "$work/x-tar"
    sync
    run extract "$qvb" extract "$work/out.qvb" "$work/x-ours"
    run tar-x tar -C "$work/x-tar" -xf "$work/tree.tar"
    run list "$qvb" list "$work/tree100k.qvb"
    run list-json "$qvb" list --json "$work/tree100k.qvb"
    run unzip-l unzip -l "$work/tree100k.zip"
done
rm -rf "$work/x-ours" "$work/x-tar"
echo "median of $runs runs; memory: peak RSS of the largest process"
report create-auto tar-lz4 1.0
report extract tar-x 1.0
report list unzip-l 0.5
report list-json unzip-l 1.0
