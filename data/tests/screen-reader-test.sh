#!/usr/bin/env bash
# screen-reader-test.sh QVBEXPLORER QVB: opens an archive in the explorer on a private X
# display and D-Bus session with the accessibility bus, and reads the window through
# AT-SPI as a screen reader would (screen-reader-check.py). Skips (77) without the tools.
set -euo pipefail
explorer=$1
qvb=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: no pyatspi"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/folder/sub" "$work/home"
printf 'first file\n' >"$work/folder/alpha.txt"
head -c 3000 /dev/zero >"$work/folder/beta.bin"
printf 'inside\n' >"$work/folder/sub/gamma.txt"
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0
"$qvb" create "$work/sample.qvb" "$work/folder" >/dev/null

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# inside the private session: the accessibility bus (started by asking for it), the
# explorer, then the reader, then the explorer ends
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount'
"$EXPLORER" "$ARCHIVE" >"$WORK/explorer.log" 2>&1 &
pid=$!
status=0
/usr/bin/python3 "$CHECK" alpha.txt beta.bin sub || status=$?
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit "$status"
SESSION
chmod +x "$work/session.sh"
# the setting and the error log of a home of its own; English whatever the machine's locale
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config LANG=C.UTF-8 LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export EXPLORER=$explorer ARCHIVE=$work/sample.qvb WORK=$work CHECK=$here/screen-reader-check.py
timeout 120 xvfb-run -a dbus-run-session -- "$work/session.sh" 2> >(grep -v 'fd limit\|XDG_RUNTIME' >&2)
