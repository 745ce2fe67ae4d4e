#!/usr/bin/env bash
# The installed program started from its installed desktop entry on a
# folder: the same real-window run as the program's own test (OK pressed,
# the file saved, both copies made), through the entry's Exec line.
#   desktop_entry_start_test.sh DESTDIR APP_ID SAMPLE_MSDOS_SYS REAL_WINDOW_TEST
set -euo pipefail
root=$1
app_id=$2
sample=$3
real_window_test=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
launcher=$scratch/launch
printf '#!/usr/bin/env bash\nexec %q %q %q "$1"\n' \
    "$(cd "$(dirname "$0")" && pwd)/desktop_exec.sh" \
    "$root/usr/share/applications/$app_id.desktop" "$root/usr/bin" >"$launcher"
chmod +x "$launcher"
"$real_window_test" "$launcher" "$sample"
