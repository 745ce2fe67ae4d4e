#!/usr/bin/env bash
# Builds the page into build/web/page and serves it on this machine only.
#   scripts/web.sh            build, serve on 127.0.0.1 and print the address
#   scripts/web.sh --build    build only (the tests and the package use this)
#   scripts/web.sh --zip      build quorbin-web-VERSION.zip in build/web
# The page needs no server: build/web/page/index.html also opens straight
# from the file system.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-serve}

"$repo/scripts/install-deps.sh" build web
# Debian's emscripten finds its Node modules only there.
export NODE_PATH=/usr/share/nodejs

# The classic look's style sheet, as pinned in web/package-lock.json.
if [[ ! -f "$repo/web/node_modules/98.css/dist/98.css" ]]; then
    if ! command -v npm >/dev/null; then
        # Debian's npm, which a Node of another origin brings itself (and
        # whose package then conflicts with it).
        sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends npm
    fi
    # Node trusts its own list of authorities; the machine's list too, so
    # that a registry reached through the machine's own proxy is trusted as
    # apt trusts it.
    if [[ -z ${NODE_EXTRA_CA_CERTS:-} && -f /etc/ssl/certs/ca-certificates.crt ]]; then
        export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
    fi
    (cd "$repo/web" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
fi

cd "$repo"
cmake --preset web >/dev/null
if [[ $mode == --zip ]]; then
    cmake --build --preset web --target quorbin_web_zip
    ls "$repo"/build/web/quorbin-web-*.zip
    exit 0
fi
cmake --build --preset web
[[ $mode == --build ]] && exit 0

port=${QUORBIN_WEB_PORT:-8098}
echo "Quorbin's page: http://127.0.0.1:$port/  (or open $repo/build/web/page/index.html)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$repo/build/web/page"
