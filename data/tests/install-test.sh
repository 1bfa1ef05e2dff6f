#!/usr/bin/env bash
# install-test.sh BUILDDIR MIMETYPETOOL: installs the build into a temporary prefix and
# checks what a desktop reads from it with the desktop's own validators: the desktop
# entry, the AppStream metainfo, the MIME package (well-formed, compiled by
# update-mime-database, an archive renamed to .bin still known by its content), the
# icons, the manual pages and the bash completion.
set -euo pipefail
build=$1
mimeType=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log"
    fail "cmake --install did not finish"
}
share=$prefix/share
appId=org.quillvault.qvbexplorer

# everything in its place
for file in bin/qvb bin/qvbexplorer \
    share/applications/$appId.desktop share/metainfo/$appId.metainfo.xml \
    share/mime/packages/$appId.xml share/man/man1/qvb.1 share/man/man1/qvbexplorer.1 \
    share/bash-completion/completions/qvb share/qvbexplorer/translations/qvbexplorer_en.qm \
    share/qvbexplorer/translations/qvbexplorer_fr.qm; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/qvb" ] && [ -x "$prefix/bin/qvbexplorer" ] || fail "the programs are not executable"
for icon in apps/$appId mimetypes/application-x-quillvault-archive \
    mimetypes/application-x-quillvault-help; do
    xmllint --noout "$share/icons/hicolor/scalable/$icon.svg" || fail "$icon.svg is not well-formed"
    for size in 16 22 24 32 48 64 128 256; do
        png=$share/icons/hicolor/${size}x${size}/$icon.png
        [ -f "$png" ] || fail "$png is missing"
        # the PNG header's width and height (big-endian at bytes 16 and 20)
        dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
        [ "$dims" = "${size}x${size}" ] || fail "$png is $dims, not ${size}x${size}"
    done
done

# the desktop entry and the metainfo
desktop-file-validate "$share/applications/$appId.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=qvbexplorer %f' "$share/applications/$appId.desktop" || fail "the entry's Exec line"
grep -qx 'MimeType=application/x-quillvault-archive;application/x-quillvault-help;' \
    "$share/applications/$appId.desktop" || fail "the entry's MimeType line"
appstreamcli validate --no-net --explain "$share/metainfo/$appId.metainfo.xml" ||
    fail "appstreamcli validate"

# the MIME package: well-formed, compiled, and the types found by name and by content
xmllint --noout "$share/mime/packages/$appId.xml" || fail "the MIME package is not well-formed"
update-mime-database -V "$share/mime" >"$work/mime.log" 2>&1 || {
    cat "$work/mime.log"
    fail "update-mime-database"
}
if grep -qi 'warning\|error' "$work/mime.log"; then
    cat "$work/mime.log"
    fail "update-mime-database complained"
fi
[ -f "$share/mime/mime.cache" ] || fail "update-mime-database wrote no mime.cache"

mkdir -p "$work/folder/sub"
echo "hello" >"$work/folder/a.txt"
echo "world" >"$work/folder/sub/b.txt"
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0
"$prefix/bin/qvb" create "$work/sample.qvb" "$work/folder" >/dev/null
"$prefix/bin/qvb" create "$work/old.qvb" "$work/folder" --non-unicode >/dev/null
cp "$work/sample.qvb" "$work/help.tvh"
cp "$work/sample.qvb" "$work/renamed.bin"
cp "$work/old.qvb" "$work/old-renamed.bin"
printf 'QVBv2.00 is not an archive\n' >"$work/other.bin"

# only the private database and the system's own (for the types every desktop has)
export XDG_DATA_HOME=$work/no-home XDG_DATA_DIRS=$share:/usr/share
"$mimeType" "$work/sample.qvb" "$work/help.tvh" "$work/renamed.bin" "$work/old-renamed.bin" \
    "$work/other.bin" >"$work/types.txt"
cat "$work/types.txt"
expect() {
    grep -qx "$work/$1 name-and-content $2 content $3" "$work/types.txt" ||
        fail "$1 should be $2 (by name and content) and $3 (by content)"
}
archive=application/x-quillvault-archive
expect sample.qvb $archive $archive
expect help.tvh application/x-quillvault-help $archive
expect renamed.bin $archive $archive
expect old-renamed.bin $archive $archive
grep -q "^$work/other.bin .*quillvault" "$work/types.txt" && fail "other.bin was taken for an archive"
# without the package, the renamed archive is nothing of ours: the check above is real
systemOnly=$(XDG_DATA_DIRS=/usr/share "$mimeType" "$work/renamed.bin")
[[ $systemOnly == *quillvault* ]] && fail "the system database already knew the type"

# the manual pages: groff reads them without a warning
for page in qvb qvbexplorer; do
    warnings=$(groff -man -ww -z -Tutf8 "$share/man/man1/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# the bash completion, as bash-completion loads it
if [ -f /usr/share/bash-completion/bash_completion ]; then
    complete() {
        bash -c '
            source /usr/share/bash-completion/bash_completion
            source "$0"
            COMP_WORDS=("${@}"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
            _qvb qvb "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}"' \
            "$share/bash-completion/completions/qvb" "$@"
    }
    [ "$(complete qvb cr)" = create ] || fail "completion of the command"
    [ "$(complete qvb create a.qvb dir --style lz | tr '\n' ' ')" = "lzma lzmaexe " ] ||
        fail "completion of --style"
    [ "$(complete qvb list --j)" = --json ] || fail "completion of list's options"
    # (captured first: grep -q ending a pipe early would fail it under pipefail)
    offered=$(cd "$work" && complete qvb list "" | sort | tr '\n' ' ')
    [ "$offered" = "folder help.tvh old.qvb prefix sample.qvb " ] || fail "archives offered: $offered"
else
    echo "bash-completion is not installed: the completion was not run"
fi
echo "installed tree checked"
