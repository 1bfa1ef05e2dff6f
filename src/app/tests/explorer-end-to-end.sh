#!/usr/bin/env bash
# explorer-end-to-end.sh QVBEXPLORER: starts the explorer on the offscreen platform twice,
# with its own temporary folder (error log, report.xml) and settings folder:
#  1. a fault no input explains, raised in an event handler: the EXC line is logged,
#     report.xml is written, the crash report window shows the message, the program ends
#     with exit code 0 when it closes, without the shutdown line;
#  2. a file that is not an archive: the error dialog says so, the message is logged, no
#     crash report, and the program ends normally with its shutdown line.
# The update server is an address where nothing answers: the check at start is logged and
# shows nothing.
set -u
exe=$1
passed=0
failed=0
check() { # check DESCRIPTION COMMAND...
    if "${@:2}"; then passed=$((passed + 1)); else
        failed=$((failed + 1))
        echo "FAILED: $1"
    fi
}
run() { # run WORKDIR HOOK [ARGS...]
    local work=$1 hook=$2
    shift 2
    mkdir -p "$work/config"
    env TMPDIR="$work" XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM=offscreen \
        QVB_MACHINE_INI="$work/no-machine.ini" QVBEXPLORER_TEST_HOOK="$hook" \
        QVB_UPDATE_SERVER="http://127.0.0.1:1" \
        timeout 60 "$exe" "$@" >"$work/stdout" 2>"$work/stderr"
    echo $? >"$work/status"
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

fault=$root/fault
run "$fault" fault
check "fault: exit code 0" [ "$(cat "$fault/status")" = 0 ]
check "fault: startup line" grep -q ' - APP - Application Startup' "$fault/error.log"
check "fault: EXC line with the message" \
    grep -q ' - EXC - .*Fault raised for the test' "$fault/error.log"
check "fault: report.xml written" grep -q 'Fault raised for the test' "$fault/report.xml"
check "fault: the window showed the message" \
    grep -q '^crash report window: .*Fault raised for the test' "$fault/stderr"
check "fault: no shutdown line" bash -c "! grep -q 'Application Shutdown' '$fault/error.log'"

user=$root/user
mkdir -p "$user"
printf 'just some text\n' >"$user/notes.txt"
run "$user" dialogs "$user/notes.txt"
check "user error: exit code 0" [ "$(cat "$user/status")" = 0 ]
check "user error: the error dialog named the file" \
    grep -q "^message box: Cannot open \"$user/notes.txt\" as an archive" "$user/stderr"
check "user error: logged" grep -q " - MSG - ERRMSG: Cannot open \"$user/notes.txt\"" "$user/error.log"
check "user error: no crash report" bash -c "[ ! -e '$user/report.xml' ] && ! grep -q ' - EXC - ' '$user/error.log'"
check "user error: shutdown line" grep -q ' - APP - Application Shutdown' "$user/error.log"
check "offline update check: logged" grep -q ' - MSG - Update check: .*127.0.0.1' "$user/error.log"
check "offline update check: nothing shown" bash -c "! grep -q 'Update check' '$user/stderr'"

if [ "$failed" -gt 0 ]; then
    for f in "$fault" "$user"; do
        echo "== $f"; cat "$f/stderr" "$f/error.log" 2>/dev/null
    done
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
