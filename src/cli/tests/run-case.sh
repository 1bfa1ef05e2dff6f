#!/usr/bin/env bash
# run-case.sh QVB CASEDIR: runs CASEDIR/cmd in a fresh work folder with $QVB set and
# compares its exit code, stdout and stderr with CASEDIR/status, stdout and stderr
# (missing files mean 0 and empty). The work folder's path reads as $WORK in outputs.
# A case with a `needs-root` file exits 77 (skipped) when it cannot have root and a
# mount namespace of its own; one with a `needs-fuse` file when /dev/fuse is absent.
set -u
QVB=$1
case_dir=$2
if [ -f "$case_dir/needs-root" ] && { [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; }; then
    echo "skipped: needs root and mount namespaces"
    exit 77
fi
if [ -f "$case_dir/needs-fuse" ] && [ ! -c /dev/fuse ]; then
    echo "skipped: needs /dev/fuse to mount archives (FUSE)"
    exit 77
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QVB WORK
export CASE_DIR=$case_dir
cd "$WORK" || exit 1
bash "$case_dir/cmd" >"$WORK/.stdout" 2>"$WORK/.stderr"
status=$?
expected_status=$(cat "$case_dir/status" 2>/dev/null || echo 0)
fail=0
if [ "$status" != "$expected_status" ]; then
    echo "exit code $status, expected $expected_status"
    fail=1
fi
for stream in stdout stderr; do
    expected="$case_dir/$stream"
    [ -f "$expected" ] || expected=/dev/null
    if ! sed "s|$WORK|\$WORK|g" "$WORK/.$stream" | diff -u "$expected" - >"$WORK/.diff"; then
        echo "$stream differs:"
        cat "$WORK/.diff"
        fail=1
    fi
done
exit $fail
