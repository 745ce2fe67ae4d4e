#!/usr/bin/env bash
# Builds the Debian package with CPack and checks what a person installing it
# gets: dependencies found from the binary, the fields Debian asks for, the
# copyright and changelog, and the same files as the installed tree.
#   deb_test.sh BUILD_DIR OUTPUT_DIR DESTDIR MAINTAINER
set -euo pipefail
build=$1
output=$2
root=$3
maintainer=$4
source "$(dirname "$0")/check.sh"

rm -rf "$output"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$output" >"$output.log" 2>&1 || {
    cat "$output.log"
    echo "FAILED: cpack"
    exit 1
}
debs=("$output"/quorbin_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
    echo "FAILED: cpack made ${debs[*]}, not one quorbin_*.deb"
    exit 1
fi
deb=${debs[0]}
echo "built $deb"

field() { dpkg-deb --field "$deb" "$1"; }
# dpkg-shlibdeps puts in the libraries the binary links to, with versions.
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $depends" == *", $library "* || ", $depends" == *", $library,"* || ", $depends" == *", $library" ]] ||
        fail "Depends lacks $library: $depends"
done
[[ $depends == *"(>="* ]] || fail "Depends has no versions, as if not computed: $depends"
[[ $(field Package) == quorbin ]] || fail "Package is $(field Package)"
[[ $(field Version) == *-* ]] || fail "Version $(field Version) has no Debian revision"
[[ -n $(field Section) ]] || fail "no Section"
[[ -n $(field Priority) ]] || fail "no Priority"
[[ $(field Maintainer) == "$maintainer" ]] || fail "Maintainer is '$(field Maintainer)', the build said '$maintainer'"
[[ $(field Description | wc -l) -gt 1 ]] || fail "the Description has no long text"

# The package holds what `cmake --install` puts in place, and no more.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./||p' | grep -v '/$' | sort >"$output/package.txt"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$output/installed.txt"
diff -u "$output/installed.txt" "$output/package.txt" || fail "the package's files differ from the installed tree"

copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quorbin/copyright)
[[ $(head -n 1 <<<"$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in the machine-readable format"
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quorbin/changelog.Debian.gz | zcat)
[[ $(head -n 1 <<<"$changelog") == "quorbin ($(field Version))"* ]] ||
    fail "the newest changelog entry is not of version $(field Version)"
grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "the changelog entry is not signed by '$maintainer'"

finish
