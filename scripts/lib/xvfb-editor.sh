# Sourced by the scripts that show the real editor on a virtual X server.
#   start_xvfb                      Xvfb on a free display; exports DISPLAY
#   start_editor PROGRAM SAMPLE     the editor on a scratch copy of SAMPLE as
#                                   MSDOS.SYS; sets scratch, editor_pid and
#                                   window (its main window's X id)
# Whatever these start is stopped, and the scratch folder removed, on exit.

xvfb_pid=
editor_pid=
scratch=
window=

stop_xvfb_editor() {
    [[ -n $editor_pid ]] && kill "$editor_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    [[ -n $scratch ]] && rm -rf "$scratch"
    return 0
}
trap stop_xvfb_editor EXIT

start_xvfb() {
    # Xvfb picks a free display number and writes it to the pipe.
    local displayfd number
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 15 -u "$displayfd" number
    export DISPLAY=:$number
    unset QT_QPA_PLATFORM
}

start_editor() {
    scratch=$(mktemp -d)
    cp "$2" "$scratch/MSDOS.SYS"
    "$1" "$scratch" &
    editor_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorbin$' | head -n 1)
}
