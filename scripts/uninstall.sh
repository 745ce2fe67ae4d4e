#!/usr/bin/env bash
# Takes away what `cmake --install BUILD` put in place: every file of the
# build's install manifest, then the folders of Quorbin's own (named
# quorbin) that are left empty. Folders shared with other programs stay.
#   scripts/uninstall.sh [BUILD]      (build/release by default)
# DESTDIR, as for the install, names the root the files were put under.
set -euo pipefail
build=${1:-build/release}
manifest=$build/install_manifest.txt
[ -f "$manifest" ] || { echo "uninstall: no $manifest: nothing was installed from $build" >&2; exit 2; }
root=${DESTDIR:-}
# The last line of a manifest has no line break.
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    # A manifest may name the files with DESTDIR in front already.
    [[ -n $root && $file == "$root"/* ]] && file=${file#"$root"}
    rm -f -- "$root$file"
    folder=$(dirname -- "$root$file")
    # Quorbin's own folders (named quorbin) go once they are empty.
    while [ "$(basename -- "$folder")" = quorbin ] && rmdir -- "$folder" 2>/dev/null; do
        folder=$(dirname -- "$folder")
    done
done <"$manifest"
