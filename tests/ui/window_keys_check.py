"""The real editor driven by the keyboard under a window manager, as a user
drives it; the focused control, the button with the default frame and the
entries of the radio group are read back through the program's
accessibility interface, the frame's place from the window manager.

   window_keys_check.py PROGRAM SAMPLE_MSDOS_SYS

Needs DISPLAY with a window manager running and an AT-SPI session bus."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PROGRAM, SAMPLE = sys.argv[1], sys.argv[2]
TIMEOUT = 10.0  # seconds for the program to answer one key or to start or end
POLL = 0.02

SIX = ["Normal", "Stored in Logfile (\\BOOTLOG.TXT)", "Save Mode", "Confirming every step",
       "MS-DOS prompt", "MS-DOS prompt in Save Mode"]


def cycle(radio_stop):
    """The main window's stops for Tab, from its first control."""
    return ["Enable startup Option keys (F5, F6, F8)", "Enable F4 to start old DOS version",
            "spin 2", "Start Windows", "Show splash screen at startup",
            "Load double-buffer driver", "Start with boot menu ", "spin 30",
            "radio " + radio_stop, "Show network as menu option",
            "Show warning when starting in save mode", "OK", "Cancel", "Defaults"]


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return condition


def wait_for(read, wanted=None, accept=None):
    """Reads until the reading is `wanted` (or `accept` takes it) or time is
    up; returns the last reading."""
    accept = accept or (lambda value: value == wanted)
    deadline = time.monotonic() + TIMEOUT
    while True:
        value = read()
        if accept(value) or time.monotonic() > deadline:
            return value
        time.sleep(POLL)


def x_tool(*arguments):
    return subprocess.run(arguments, check=True, capture_output=True, text=True).stdout


def numbers(text):
    return [int(n) for n in text.split("=", 1)[1].replace(",", " ").split()]


def walk(accessible):
    yield accessible
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def has(accessible, state):
    return accessible.get_state_set().contains(state)


def label(accessible):
    role = accessible.get_role()
    if role == Atspi.Role.SPIN_BUTTON:
        return "spin " + Atspi.Text.get_text(accessible, 0, -1)
    if role == Atspi.Role.RADIO_BUTTON:
        return "radio " + accessible.get_name()
    return accessible.get_name()


class Editor:
    """The program on a scratch copy of the sample drive."""

    def __init__(self):
        self.folder = tempfile.mkdtemp()
        shutil.copy(SAMPLE, os.path.join(self.folder, "MSDOS.SYS"))
        self.process = subprocess.Popen([PROGRAM, self.folder])
        self.window = x_tool("timeout", str(TIMEOUT), "xdotool", "search", "--sync", "--onlyvisible",
                             "--pid", str(self.process.pid), "--name", "^Quorbin$").split()[0]
        self.main = wait_for(self.find_main_window, accept=lambda window: window is not None)
        if self.main is None:
            raise RuntimeError("the main window is not in the accessibility tree")
        wait_for(self.focused, accept=lambda control: control is not None)

    def find_main_window(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is None or application.get_process_id() != self.process.pid:
                continue
            for j in range(application.get_child_count()):
                window = application.get_child_at_index(j)
                if window is not None and window.get_name() == "Quorbin":
                    return window
        return None

    def controls(self):
        return walk(self.main)

    def focused(self):
        for accessible in self.controls():
            if has(accessible, Atspi.StateType.FOCUSED):
                return label(accessible)
        return None

    def framed(self):
        return [a.get_name() for a in self.controls()
                if a.get_role() == Atspi.Role.PUSH_BUTTON and has(a, Atspi.StateType.IS_DEFAULT)]

    def entries(self):
        return [(a.get_name(), has(a, Atspi.StateType.CHECKED)) for a in self.controls()
                if a.get_role() == Atspi.Role.RADIO_BUTTON]

    def key(self, *keys):
        x_tool("xdotool", "key", *keys)

    def expect_focus(self, wanted, after):
        seen = wait_for(self.focused, wanted)
        return check(seen == wanted, f"after {after} the focus is on {seen!r}, not {wanted!r}")

    def expect_frame(self, wanted, after):
        seen = wait_for(self.framed, [wanted])
        check(seen == [wanted], f"after {after} the default frame is on {seen}, not [{wanted!r}]")

    def click(self, name):
        control = next(a for a in self.controls() if a.get_name() == name)
        box = Atspi.Component.get_extents(control, Atspi.CoordType.SCREEN)
        x_tool("xdotool", "mousemove", "--sync", str(box.x + 5), str(box.y + box.height // 2),
               "click", "1")

    def ended(self):
        try:
            self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return False
        return True

    def saved(self):
        with open(os.path.join(self.folder, "MSDOS.SYS"), "rb") as f:
            lines = f.read().decode("latin-1").replace("\r", "").split("\n")
        return dict(line.split("=", 1) for line in lines if "=" in line)

    def untouched(self):
        with open(SAMPLE, "rb") as a, open(os.path.join(self.folder, "MSDOS.SYS"), "rb") as b:
            return a.read() == b.read()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder)


def frame_centre_offset(window):
    """How far the centre of the window's frame is from the centre of the
    screen's available area, in pixels (x, y)."""
    info = x_tool("xwininfo", "-id", window)
    field = {k.strip(): v.strip() for k, v in
             (line.split(":", 1) for line in info.splitlines() if ":" in line)}
    x, y = int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"])
    width, height = int(field["Width"]), int(field["Height"])
    left, right, top, bottom = numbers(x_tool("xprop", "-id", window, "_NET_FRAME_EXTENTS"))
    area = numbers(x_tool("xprop", "-root", "_NET_WORKAREA"))[:4]
    frame_centre = (2 * (x - left) + width + left + right, 2 * (y - top) + height + top + bottom)
    area_centre = (2 * area[0] + area[2], 2 * area[1] + area[3])
    return ((frame_centre[0] - area_centre[0]) / 2, (frame_centre[1] - area_centre[1]) / 2)


def check_centred(window, name):
    offset = (None, None)
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        offset = frame_centre_offset(window)
        if max(abs(offset[0]), abs(offset[1])) <= 1:
            return
        time.sleep(POLL)
    check(False, f"the frame of the {name} is {offset} pixels off the centre of the available area")


def tab_cycle_both_ways(editor, stops, start, what):
    for i in range(1, len(stops) + 1):
        editor.key("Tab")
        if not editor.expect_focus(stops[(start + i) % len(stops)], f"{i} Tab from {stops[start]!r} {what}"):
            return
    for i in range(1, len(stops) + 1):
        editor.key("shift+Tab")
        if not editor.expect_focus(stops[(start - i) % len(stops)],
                                   f"{i} Shift+Tab from {stops[start]!r} {what}"):
            return


def keyboard_round_trip():
    """Tab cycles with the network box off and on, arrows in the radio
    group, the centred main and About windows, and Esc."""
    editor = Editor()
    try:
        area = numbers(x_tool("xprop", "-root", "_NET_WORKAREA"))[:4]
        screen = x_tool("xdpyinfo").split("dimensions:")[1].split()[0]
        check(f"{area[2]}x{area[3]}" != screen, "the window manager reserved no strip of the screen")
        check_centred(editor.window, "main window")

        stops = cycle("Normal")
        editor.expect_focus(stops[0], "start-up")
        tab_cycle_both_ways(editor, stops, 0, "with six entries")

        for _ in range(8):
            editor.key("Tab")
        editor.expect_focus("radio Normal", "Tab into the group")
        editor.key("Up")  # round to the last entry
        editor.expect_focus("radio " + SIX[5], "Up on the first entry")
        check((SIX[5], True) in editor.entries(), "Up did not choose the entry it moved to")
        for _ in range(4):
            editor.key("Down")
        editor.expect_focus("radio Confirming every step", "Down four times from the last entry")
        check(editor.entries() == [(e, e == "Confirming every step") for e in SIX],
              f"the arrows left the entries as {editor.entries()}")
        editor.key("Tab", "space")  # the network box on: seven entries, the same choice
        count = wait_for(lambda: len(editor.entries()), 7)
        check(count == 7, f"the network box on shows {count} entries, not 7")
        tab_cycle_both_ways(editor, cycle("Confirming every step"), 9, "with seven entries")

        editor.key("alt+a")
        about = x_tool("timeout", str(TIMEOUT), "xdotool", "search", "--sync", "--onlyvisible",
                       "--pid", str(editor.process.pid), "--name", "^About Tovarin$").split()[0]
        check_centred(about, "About window")
        editor.key("Return")  # its focused OK hides it
        wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                         "^About Tovarin$"], capture_output=True).returncode, 1)
        editor.expect_focus("Show network as menu option", "the About window's OK")

        editor.key("Escape")
        check(editor.ended(), "Esc did not end the program")
        check(editor.untouched(), "Esc wrote to the system file")
    finally:
        editor.close()


# Enter after the focus has passed OK: (what, keys or a click from OK, the
# button that then wears the default frame, the saved values or None when
# nothing may be written).
ENTER_CASES = [
    ("a check box clicked", ("click", "Start Windows"), "OK", {"BootGUI": "0"}),
    ("a spin edit", ("Tab",) * 5 + ("7",), "OK", {"BootDelay": "7"}),
    ("the radio group", ("shift+Tab",) * 3 + ("Down",), "OK", {"BootMenuDefault": "2"}),
    ("the focused Cancel button", ("Tab",), "Cancel", None),
    ("the focused Defaults button, then a check box", ("Tab", "Tab", "Return", "Tab"), "OK",
     {"BootMulti": "0", "DoubleBuffer": "0"}),
]


def enter_after_ok(what, steps, framed, values):
    editor = Editor()
    try:
        for _ in range(3):
            editor.key("shift+Tab")
        if not editor.expect_focus("OK", "Shift+Tab three times from the first control"):
            return
        if steps[0] == "click":
            editor.click(steps[1])
        else:
            editor.key(*steps)
        editor.expect_frame(framed, f"the focus passed OK to {what}")
        editor.key("Return")
        if not check(editor.ended(), f"Enter on {what} did not end the program"):
            return
        check(editor.process.returncode == 0, f"the program ended with {editor.process.returncode}")
        if values is None:
            check(editor.untouched(), f"Enter on {what} wrote to the system file")
            return
        saved = editor.saved()
        for key, value in values.items():
            check(saved.get(key) == value,
                  f"Enter on {what} saved {key}={saved.get(key)}, not {key}={value}")
    finally:
        editor.close()


keyboard_round_trip()
for case in ENTER_CASES:
    enter_after_ok(*case)
if failures:
    print("0 passed, 1 failed")
    sys.exit(1)
print("1 passed, 0 failed")
