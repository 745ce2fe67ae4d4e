#!/usr/bin/env bash
# The keyboard and the placement of the real program's windows under a window
# manager (openbox) on a virtual X server, read back through the program's
# accessibility interface (AT-SPI on a private D-Bus session).
#   real_window_keys_test.sh PROGRAM SAMPLE_MSDOS_SYS
# Exit status 77 (skipped) only when a tool it needs is not installed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xprop:x11-utils dbus-run-session:dbus \
    /usr/libexec/at-spi-bus-launcher:at-spi2-core; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "${tool%%:*} is not installed (Debian package ${tool#*:}): skipped"
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
    echo "Debian's Python Atspi binding is not installed (Debian package gir1.2-atspi-2.0): skipped"
    exit 77
fi

# A session bus of our own, so that nothing of the user's desktop is asked.
if [[ ${QUORBIN_PRIVATE_BUS:-} != 1 ]]; then
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    status=0
    env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home" QUORBIN_PRIVATE_BUS=1 ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
        dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi

source "$here/../../scripts/lib/xvfb-editor.sh"
start_xvfb

# A window manager that, like a taskbar, keeps a strip of the screen for
# itself, so that the available area differs from the screen.
cat >"$HOME/openbox.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>40</bottom><left>100</left><right>0</right></margins>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
</openbox_config>
XML
openbox --sm-disable --config-file "$HOME/openbox.xml" >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null; stop_xvfb_editor' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Debian's own Python, which has the Atspi binding.
/usr/bin/python3 "$here/window_keys_check.py" "$1" "$2"
