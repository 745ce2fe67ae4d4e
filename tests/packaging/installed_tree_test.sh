#!/usr/bin/env bash
# The tree that `cmake --install` made under DESTDIR: every file where the
# desktop looks for it, icons of the size their folder names, and the
# version the same in the program, its metainfo, manual page and changelog.
#   installed_tree_test.sh DESTDIR APP_ID ICON_SIZE...
set -euo pipefail
root=$1
app_id=$2
shift 2
icon_sizes=("$@")
source "$(dirname "$0")/check.sh"

usr=$root/usr
program=$usr/bin/quorbin
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
man_page=$usr/share/man/man1/quorbin.1.gz
docs=$usr/share/doc/quorbin
svg=$usr/share/icons/hicolor/scalable/apps/$app_id.svg

[[ -x $program ]] || fail "no program at $program"
for file in "$desktop" "$metainfo" "$man_page" "$docs/copyright" "$docs/changelog.Debian.gz" "$svg"; do
    [[ -f $file ]] || fail "missing $file"
done
if [[ $(find "$root" -type f -perm /022 | wc -l) != 0 ]]; then
    fail "files that others may write: $(find "$root" -type f -perm /022)"
fi

# The entry starts the installed program on a folder and names the icon.
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
read -ra exec_words <<<"$(desktop_key Exec)"
[[ -x $usr/bin/${exec_words[0]:-} ]] || fail "Exec starts '${exec_words[0]:-}', not a program installed in bin"
[[ " ${exec_words[*]:1} " == *" %f "* ]] || fail "Exec takes no folder (%f): ${exec_words[*]}"
[[ $(desktop_key Icon) == "$app_id" ]] || fail "Icon is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"

# Each PNG is as large as its folder says (read from its header), is the
# same picture as the SVG drawn by another renderer, and is neither empty
# nor a filled square.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for size in "${icon_sizes[@]}"; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [[ ! -f $png ]]; then
        fail "missing $png"
        continue
    fi
    [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
    [[ $(png_size "$png") == "${size}x${size}" ]] || fail "$png is $(png_size "$png"), not ${size}x${size}"
    cover=$(convert "$png" -alpha extract -format '%[fx:mean]' info:)
    awk -v c="$cover" 'BEGIN { exit !(c > 0.2 && c < 0.9) }' || fail "$png covers $cover of its square"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$scratch/svg.png"
    difference=$(compare -metric RMSE "$scratch/svg.png" "$png" null: 2>&1 | sed 's/.*(\(.*\))/\1/') || true
    awk -v d="$difference" 'BEGIN { exit !(d < 0.15) }' ||
        fail "$png differs from the SVG drawn at $size (RMSE $difference)"
done

# One version everywhere: what the program says is the newest release in
# the metainfo, the manual page's and the newest changelog entry's.
version=$("$program" --version | sed 's/^quorbin //')
[[ -n $version ]] || fail "the program gives no version"
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[[ $release == "$version" ]] || fail "the newest metainfo release is $release, the program $version"
man_version=$(zcat "$man_page" | sed -n 's/^\.TH .*"Quorbin \([^"]*\)".*/\1/p')
[[ $man_version == "$version" ]] || fail "the manual page is of version $man_version, the program $version"
changelog_version=$(zcat "$docs/changelog.Debian.gz" | head -n 1 | sed -n 's/^quorbin (\(.*\)-[0-9]*).*/\1/p')
[[ $changelog_version == "$version" ]] || fail "the changelog's newest entry is $changelog_version, the program $version"

finish
