#!/usr/bin/env bash
# Installs the Debian packages of the groups given in scripts/packages.txt
# (every group without arguments), and nothing when they are all there.
#   scripts/install-deps.sh [GROUP...]
set -euo pipefail

list=$(dirname "$0")/packages.txt
groups=("$@")
packages=()
found=()
while read -r group names; do
    [[ -z $group || $group == '#'* ]] && continue
    if ((${#groups[@]})); then
        wanted=0
        for name in "${groups[@]}"; do
            [[ $name == "$group" ]] && wanted=1
        done
        ((wanted)) || continue
    fi
    found+=("$group")
    read -ra names_array <<<"$names"
    packages+=("${names_array[@]}")
done <"$list"
for name in "${groups[@]}"; do
    [[ " ${found[*]} " == *" $name "* ]] || { echo "install-deps: no group '$name' in $list" >&2; exit 2; }
done

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
