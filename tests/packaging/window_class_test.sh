#!/usr/bin/env bash
# The window of the program started from its installed desktop entry belongs
# to that entry, as a dock or task bar on X11 matches them: the class of its
# WM_CLASS is the entry's StartupWMClass. (On Wayland the program gives the
# entry's name as its app id; Qt 6.4 puts no such hint on an X11 window.)
#   window_class_test.sh DESTDIR APP_ID SAMPLE_MSDOS_SYS
# Exit status 77 (skipped) only when there is no Xvfb to run it in.
set -euo pipefail
root=$1
app_id=$2
sample=$3
desktop=$root/usr/share/applications/$app_id.desktop

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed (Debian package xvfb): skipped"
    exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
source "$here/check.sh"
source "$here/../../scripts/lib/xvfb-editor.sh"
launcher=$(mktemp)
trap 'rm -f "$launcher"; stop_xvfb_editor' EXIT
printf '#!/usr/bin/env bash\nexec %q %q %q "$1"\n' "$here/desktop_exec.sh" "$desktop" "$root/usr/bin" >"$launcher"
chmod +x "$launcher"

start_xvfb
start_editor "$launcher" "$sample"
[[ -n $window ]] || { echo "FAILED: no window named Quorbin appeared"; exit 1; }

wm_class=$(awk -F= '/^\[/ { group = $0 } group == "[Desktop Entry]" && $1 == "StartupWMClass" { print $2; exit }' "$desktop")
[[ -n $wm_class ]] || fail "the desktop entry has no StartupWMClass"
# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
echo "WM_CLASS class: $class, StartupWMClass: $wm_class"
[[ $class == "$wm_class" ]] || fail "the window's class '$class' is not the entry's StartupWMClass '$wm_class'"
finish
