#!/usr/bin/python3
"""The page in a real headless Chromium, driven as a person uses it.

Images are opened by the file input and by a drop, settings changed by real
clicks and key presses, saved by the download path and by the in-place path
(a handle of the Origin Private File System, which runs the code a picked
file runs); each result is checked with the desktop program and fsck.fat or
qemu-img, and MSDOS.SYS must be byte for byte what `quorbin --set` writes
for the same changes. The browser runs with every request but the page's own
refused, and each request it makes is checked to be the page's own.

  page_test.py --page build/web/page --quorbin build/dev/app/quorbin
"""
import argparse
import base64
import functools
import http.server
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ARGS = None
SAMPLE = pathlib.Path(__file__).resolve().parents[2] / "samples" / "win98" / "MSDOS.SYS"
TOOL_TIMEOUT = 60


def run(*command, cwd=None, check=True):
    """A tool of the machine, without a shell, under a time limit, with
    mtools' checks of the image's geometry off (our images are files)."""
    environment = dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C")
    return subprocess.run(list(map(str, command)), cwd=cwd, check=check, capture_output=True,
                          text=True, timeout=TOOL_TIMEOUT, env=environment, stdin=subprocess.DEVNULL)


def fat_image(path, kilobytes, fat_bits, system_text=SAMPLE, offset_sectors=0, image_at=None):
    """A FAT volume made by mkfs.fat, holding MSDOS.SYS as Windows leaves it
    (read-only, hidden, system), at `offset_sectors` of an existing image."""
    if offset_sectors:
        run("mkfs.fat", "-F", fat_bits, "--offset", offset_sectors, "-n", "WIN98", path, kilobytes)
        target = f"{path}@@{offset_sectors * 512}"
    else:
        run("mkfs.fat", "-C", "-F", fat_bits, "-n", "WIN98", path, kilobytes)
        target = str(path)
    run("mcopy", "-i", target, system_text, "::MSDOS.SYS")
    run("mattrib", "-i", target, "+r", "+h", "+s", "::MSDOS.SYS")
    return path


def system_file_of(image, offset_bytes=0):
    target = f"{image}@@{offset_bytes}" if offset_bytes else str(image)
    return subprocess.run(["mtype", "-i", target, "::MSDOS.SYS"], capture_output=True, check=True,
                          timeout=TOOL_TIMEOUT, env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout


def desktop_set(image_or_folder, settings, partition=None):
    """What the desktop program writes for the same changes."""
    command = [ARGS.quorbin]
    if partition:
        command += ["--partition", str(partition)]
    for key, value in settings.items():
        command += ["--set", f"{key}={value}"]
    run(*command, image_or_folder)


def desktop_show(target, partition=None):
    """--show's lines as a dict, in its order: the window's eleven first."""
    command = [ARGS.quorbin] + (["--partition", str(partition)] if partition else []) + ["--show", target]
    lines = run(*command).stdout.splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


WINDOW_SETTINGS = 11


def as_the_window_saves(target, changes, partition=None):
    """The window saves all eleven of its settings, not only those the user
    changed: --set is given the eleven the window then holds."""
    eleven = dict(list(desktop_show(target, partition).items())[:WINDOW_SETTINGS])
    eleven.update({key: str(value) for key, value in changes.items()})
    return eleven


# The boot sector's and a directory entry's fields this file reads, by name.
BOOT_FIELDS = {"bytes_per_sector": (11, "<H"), "sectors_per_cluster": (13, "<B"),
               "reserved_sectors": (14, "<H"), "fat_count": (16, "<B"), "root_entries": (17, "<H"),
               "sectors_per_fat": (22, "<H")}
ENTRY_FIRST_CLUSTER = (26, "<H")
ENTRY_SIZE = 32


def field(data, at, spec):
    return struct.unpack_from(spec[1], data, at + spec[0])[0]


def loop_system_file_chain(image, next_cluster=None):
    """A hostile FAT16 volume: MSDOS.SYS's first cluster points to itself in
    every FAT, a chain without an end (or to `next_cluster`)."""
    data = bytearray(pathlib.Path(image).read_bytes())
    boot = {name: field(data, 0, spec) for name, spec in BOOT_FIELDS.items()}
    sector = boot["bytes_per_sector"]
    fat_start = boot["reserved_sectors"] * sector
    root_start = fat_start + boot["fat_count"] * boot["sectors_per_fat"] * sector
    for slot in range(boot["root_entries"]):
        entry = root_start + slot * ENTRY_SIZE
        if bytes(data[entry:entry + 11]) == b"MSDOS   SYS":
            cluster = field(data, entry, ENTRY_FIRST_CLUSTER)
            break
    else:
        raise AssertionError("no MSDOS.SYS in the root")
    for copy in range(boot["fat_count"]):
        struct.pack_into("<H", data, fat_start + copy * boot["sectors_per_fat"] * sector + 2 * cluster,
                         cluster if next_cluster is None else next_cluster)
    pathlib.Path(image).write_bytes(bytes(data))


# A directory entry's times, by name: those a save sets from its clock.
ENTRY_TIMES = ((13, "<B"), (14, "<H"), (16, "<H"), (18, "<H"), (22, "<H"), (24, "<H"))


def take_entry_times(source, target):
    """The root directory entries of the FAT16 volume `target` given the
    times of the same entries in `source`: two saves made at other instants
    then differ in nothing else."""
    data = bytearray(pathlib.Path(source).read_bytes())
    into = bytearray(pathlib.Path(target).read_bytes())
    boot = {name: field(into, 0, spec) for name, spec in BOOT_FIELDS.items()}
    sector = boot["bytes_per_sector"]
    root_start = (boot["reserved_sectors"] + boot["fat_count"] * boot["sectors_per_fat"]) * sector
    for slot in range(boot["root_entries"]):
        entry = root_start + slot * ENTRY_SIZE
        if into[entry] in (0, 0xE5) or data[entry:entry + 11] != into[entry:entry + 11]:
            continue
        for time_field in ENTRY_TIMES:
            struct.pack_into(time_field[1], into, entry + time_field[0], field(data, entry, time_field))
    pathlib.Path(target).write_bytes(bytes(into))


# The VHD footer's and dynamic header's fields this file reads, by name.
VHD_FOOTER_SIZE = 512
VHD_FOOTER_DATA_OFFSET = (16, ">Q")
VHD_DYNAMIC_CHECKSUM = (36, ">I")


def spoil_dynamic_vhd_header(vhd):
    """A dynamic VHD whose dynamic header's checksum no longer matches it."""
    data = bytearray(pathlib.Path(vhd).read_bytes())
    header = field(data, len(data) - VHD_FOOTER_SIZE, VHD_FOOTER_DATA_OFFSET)
    checksum = field(data, header, VHD_DYNAMIC_CHECKSUM)
    struct.pack_into(VHD_DYNAMIC_CHECKSUM[1], data, header + VHD_DYNAMIC_CHECKSUM[0], checksum ^ 1)
    pathlib.Path(vhd).write_bytes(bytes(data))


# A partition table entry's fields, by name, and where the table lies.
MBR_TABLE, MBR_ENTRY_SIZE, MBR_SIGNATURE = 446, 16, 510
ENTRY_STATUS, ENTRY_TYPE, ENTRY_LBA, ENTRY_SECTORS = (0, "<B"), (4, "<B"), (8, "<I"), (12, "<I")
FAT16_LBA_TYPE, FAT32_LBA_TYPE, ACTIVE = 0x0E, 0x0C, 0x80


def write_partition_table(image, partitions):
    """A disk of primary FAT partitions: (start sector, sectors, active,
    type), sparse where nothing is written."""
    end = max(start + sectors for start, sectors, _, _ in partitions)
    data = bytearray(512)
    for index, (start, sectors, active, kind) in enumerate(partitions):
        entry = MBR_TABLE + index * MBR_ENTRY_SIZE
        for (at, spec), value in ((ENTRY_STATUS, ACTIVE if active else 0), (ENTRY_TYPE, kind),
                                  (ENTRY_LBA, start), (ENTRY_SECTORS, sectors)):
            struct.pack_into(spec, data, entry + at, value)
    data[MBR_SIGNATURE:MBR_SIGNATURE + 2] = b"\x55\xaa"
    with open(image, "wb") as disk:
        disk.write(bytes(data))
        disk.truncate(end * 512)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass  # the tests' output stays the tests'


class PageTest(unittest.TestCase):
    """One browser for all; each test opens the page afresh."""

    @classmethod
    def setUpClass(cls):
        cls.page = pathlib.Path(ARGS.page).resolve()
        handler = functools.partial(QuietHandler, directory=str(cls.page))
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.http_base = f"http://127.0.0.1:{cls.server.server_port}/"
        cls.file_base = cls.page.as_uri() + "/"
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="quorbin-page-"))
        cls.downloads = cls.scratch / "downloads"
        cls.downloads.mkdir()
        options = Options()
        for flag in ("--headless=new", "--no-sandbox", "--window-size=1000,800", "--disable-gpu",
                     # Every request but the page's own (on the loopback) fails.
                     "--proxy-server=http://127.0.0.1:9", "--no-first-run",
                     f"--user-data-dir={cls.scratch / 'profile'}"):
            options.add_argument(flag)
        options.binary_location = "/usr/bin/chromium"
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.set_script_timeout(60)
        cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": str(cls.downloads)})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(dir=self.scratch))
        for download in self.downloads.iterdir():
            download.unlink()
        self.driver.get_log("performance")  # what came before is another test's

    def tearDown(self):
        self.assert_only_own_requests()

    # ------------------------------------------------------------- helpers

    def open_page(self, base):
        self.base = base
        self.driver.get(base + "index.html")
        self.wait_for("return document.body.dataset.ready === 'true'")

    def wait_for(self, script, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            value = self.driver.execute_script(script)
            if value:
                return value
            time.sleep(0.05)
        self.fail(f"waited {timeout} s for: {script}\n{self.browser_log()}")

    def browser_log(self):
        return "\n".join(str(entry) for entry in self.driver.get_log("browser"))

    def state(self):
        return self.driver.execute_script("return document.body.dataset.state || ''")

    def wait_for_state(self, *states):
        wanted = " || ".join(f"document.body.dataset.state === '{s}'" for s in states)
        self.wait_for(f"return {wanted}")
        return self.state()

    def status(self):
        return self.driver.find_element(By.ID, "status").text

    def choose_file(self, path):
        self.driver.execute_script("document.body.dataset.state = ''")
        self.driver.find_element(By.ID, "open-input").send_keys(str(path))

    def drop_file(self, path):
        """A drop on the page, as a file dragged from the desktop arrives."""
        self.driver.execute_script("""
            document.body.dataset.state = '';
            var input = document.createElement('input');
            input.type = 'file'; input.id = 'test-drop-source'; input.style.display = 'none';
            document.body.appendChild(input);""")
        self.driver.find_element(By.ID, "test-drop-source").send_keys(str(path))
        self.driver.execute_script("""
            var input = document.getElementById('test-drop-source');
            var transfer = new DataTransfer();
            transfer.items.add(input.files[0]);
            input.remove();
            var target = document.getElementById('form1-place');
            target.dispatchEvent(new DragEvent('dragover', {dataTransfer: transfer, bubbles: true}));
            target.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));""")

    def put_in_private_files(self, paths, folder=None):
        """The files copied into the Origin Private File System (in a folder
        there when `folder`), as the user's own files would be lent."""
        self.driver.execute_script("""
            var input = document.createElement('input');
            input.type = 'file'; input.multiple = true; input.id = 'test-private-source';
            input.style.display = 'none';
            document.body.appendChild(input);""")
        self.driver.find_element(By.ID, "test-private-source").send_keys("\n".join(map(str, paths)))
        self.driver.execute_async_script("""
            var folderName = arguments[0], done = arguments[arguments.length - 1];
            var input = document.getElementById('test-private-source');
            (async function () {
              var root = await navigator.storage.getDirectory();
              for await (var name of root.keys()) await root.removeEntry(name, {recursive: true});
              var place = folderName ? await root.getDirectoryHandle(folderName, {create: true}) : root;
              for (var file of input.files) {
                var handle = await place.getFileHandle(file.name, {create: true});
                var writable = await handle.createWritable();
                await writable.write(file);
                await writable.close();
              }
              input.remove();
              done('');
            })().catch(function (e) { done(String(e)); });""", folder)

    def open_private(self, name, folder=False):
        """Opens a file (or folder) of the private files by its handle,
        through the code the picker's handle goes through; the writes that
        reach any writable of the page are recorded."""
        self.driver.execute_script("document.body.dataset.state = ''")
        error = self.driver.execute_async_script("""
            var name = arguments[0], folder = arguments[1], done = arguments[arguments.length - 1];
            window.testWrites = [];
            var write = FileSystemWritableFileStream.prototype.write;
            FileSystemWritableFileStream.prototype.write = function (what) {
              var size = what && what.data ? (what.data.byteLength !== undefined ? what.data.byteLength : what.data.size)
                                           : (what.byteLength !== undefined ? what.byteLength : what.size);
              window.testWrites.push({position: what && what.position !== undefined ? what.position : 0, size: size});
              return write.apply(this, arguments);
            };
            navigator.storage.getDirectory().then(async function (root) {
              var handle = folder ? await root.getDirectoryHandle(name) : await root.getFileHandle(name);
              await Quorbin.openHandle(handle);
              done('');
            }).catch(function (e) { done(String(e)); });""", name, folder)
        self.assertEqual(error, "")

    def read_private(self, name, folder=None):
        encoded = self.driver.execute_async_script("""
            var name = arguments[0], folder = arguments[1], done = arguments[arguments.length - 1];
            navigator.storage.getDirectory().then(async function (root) {
              var place = folder ? await root.getDirectoryHandle(folder) : root;
              var bytes = new Uint8Array(await (await (await place.getFileHandle(name)).getFile()).arrayBuffer());
              var text = '';
              for (var i = 0; i < bytes.length; i += 0x8000)
                text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
              done(btoa(text));
            }).catch(function (e) { done('!' + e); });""", name, folder)
        self.assertFalse(encoded.startswith("!"), encoded)
        return base64.b64decode(encoded)

    def private_names(self, folder):
        return self.driver.execute_async_script("""
            var folder = arguments[0], done = arguments[arguments.length - 1];
            navigator.storage.getDirectory().then(async function (root) {
              var names = [];
              for await (var name of (await root.getDirectoryHandle(folder)).keys()) names.push(name);
              done(names.sort());
            });""", folder)

    def control(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, f"[data-name='{name}']")

    def click_check_box(self, name):
        self.driver.find_element(By.CSS_SELECTOR, f"label[for='form1-{name}']").click()

    def settle(self):
        """The engine has taken every event sent so far."""
        self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            var listener = function (event) {
              if (event.data.type === 'pong') { Quorbin.worker.removeEventListener('message', listener); done(); }
            };
            Quorbin.worker.addEventListener('message', listener);
            Quorbin.worker.postMessage({type: 'ping'});""")

    def make_changes_by_mouse_and_keys(self, save_by_menu=False):
        """The same changes every save test makes, with what --set takes for
        them: a click, typing, a click and Space after Tab, arrows in the
        radio group, and Enter for OK (or Alt+F, E: File, Save and Exit)."""
        self.click_check_box("CheckBox4")  # Start Windows: off
        delay = self.driver.find_element(By.ID, "form1-SpinEdit1")
        delay.click()
        # Letters are not taken, as in the desktop faces; digits are.
        delay.send_keys(Keys.END, Keys.BACKSPACE, Keys.BACKSPACE, "x", "5", "q")
        self.assertEqual(delay.get_attribute("value"), "5")
        self.click_check_box("CheckBox6")  # Show network as menu option: on
        active = self.driver.switch_to.active_element
        self.assertEqual(active.get_attribute("id"), "form1-CheckBox6")
        active.send_keys(Keys.TAB)  # to the warning box
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "form1-CheckBox7")
        self.driver.switch_to.active_element.send_keys(Keys.SPACE)  # Show warning: off
        self.settle()
        self.driver.find_element(By.CSS_SELECTOR, "label[for='form1-menu-default-0']").click()
        self.driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
        if save_by_menu:
            self.press_alt("f")
            self.assertTrue(self.driver.find_element(By.CSS_SELECTOR, ".menu-popup").is_displayed())
            self.driver.switch_to.active_element.send_keys("e")
        else:
            self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        return {"BootGUI": 0, "BootDelay": 5, "Network": 1, "BootWarn": 0, "BootMenuDefault": 3}

    def press_alt(self, letter):
        ActionChains(self.driver).key_down(Keys.ALT).send_keys(letter).key_up(Keys.ALT).perform()

    def downloaded(self, name, timeout=20):
        path = self.downloads / name
        end = time.time() + timeout
        while time.time() < end:
            if path.exists() and not any(p.suffix == ".crdownload" for p in self.downloads.iterdir()):
                return path
            time.sleep(0.05)
        self.fail(f"no download {name}: {list(self.downloads.iterdir())}")

    def assert_only_own_requests(self):
        for entry in self.driver.get_log("performance"):
            message = entry["message"]
            if '"Network.requestWillBeSent"' not in message:
                continue
            import json
            url = json.loads(message)["message"]["params"]["request"]["url"]
            # The browser's own pages (its new tab, before the page is
            # opened) load from inside the browser, and a data: address
            # carries its own bytes (Chromium logs one of its own, a blank
            # GIF, now and then): neither reaches the network. What the page itself may load, its
            # policy says (test_the_policy_allows_only_the_pages_own_files).
            if url.startswith(("chrome://", "chrome-untrusted://", "data:")):
                continue
            own = url.startswith(self.base) or url.startswith("blob:")
            self.assertTrue(own, f"a request beyond the page's own files: {url}")

    def expected_system_file(self, image, settings, partition=None, offset=0):
        copy = self.work / ("desktop-" + pathlib.Path(image).name)
        shutil.copy(image, copy)
        desktop_set(copy, as_the_window_saves(copy, settings, partition), partition)
        return system_file_of(copy, offset)

    # --------------------------------------------------------------- tests

    def test_the_policy_allows_only_the_pages_own_files(self):
        """The page's policy refuses what it does not list: an image from a
        data: address, a script written into the page (requests to other
        hosts every test looks for as it ends); and none of the page's
        scripts evaluates text as code (the driver's own scripts pass the
        policy, so an eval is looked for in the files instead)."""
        self.open_page(self.file_base)
        refused = self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1], seen = [];
            document.addEventListener('securitypolicyviolation', function (e) {
              seen.push(e.violatedDirective.split(' ')[0]); });
            var image = new Image();
            image.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==';
            var inline = document.createElement('script');
            inline.textContent = "window.quorbinInlineRan = true;";
            document.head.appendChild(inline);
            if (window.quorbinInlineRan) seen.push('inline ran');
            setTimeout(function () { done(seen.sort()); }, 500);""")
        self.assertTrue(any(d in ("img-src", "default-src") for d in refused), refused)
        self.assertTrue(any(d.startswith("script-src") for d in refused), refused)
        self.assertNotIn("inline ran", refused)
        for script in pathlib.Path(ARGS.page).glob("*.js"):
            text = script.read_text(errors="replace")
            for word in ("eval(", "new Function", "setTimeout(\"", "setInterval(\""):
                self.assertNotIn(word, text, script.name)

    def test_opened_from_the_file_system_the_window_is_shown_from_the_tables(self):
        self.open_page(self.file_base)
        captions = self.driver.execute_script("""
            return ['BitBtn1', 'BitBtn2', 'BitBtn3', 'CheckBox4', 'GroupBox2']
              .map(function (n) {
                var control = document.querySelector("[data-name='" + n + "']");
                return (control.querySelector('legend') || control).textContent.trim(); });""")
        self.assertEqual(captions, ["OK", "Cancel", "Defaults", "Start Windows", "Boot Menu Options"])
        # Tab visits the controls in the table's order: the first group's
        # boxes as their tab orders say, CheckBox2 before CheckBox1.
        order = self.driver.execute_script("""
            return Array.from(document.querySelectorAll('#form1-place .classic-client input, #form1-place .classic-client button.classic-control'))
              .map(function (e) { return e.id.replace('form1-', ''); }).slice(0, 4);""")
        self.assertEqual(order, ["CheckBox2", "CheckBox1", "SpinEdit1", "CheckBox4"])

    def test_image_by_file_input_saved_as_a_download_is_what_the_desktop_writes(self):
        image = fat_image(self.work / "win98.img", 16384, 16)
        original = image.read_bytes()
        self.open_page(self.file_base)
        self.choose_file(image)
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        settings = self.make_changes_by_mouse_and_keys()
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
        saved = self.downloaded("win98.img")
        self.assertEqual(image.read_bytes(), original, "the page changed the user's file")
        run("fsck.fat", "-n", saved)
        shown = desktop_show(saved)
        for key, value in settings.items():
            self.assertEqual(shown[key], str(value), key)
        self.assertEqual(system_file_of(saved), self.expected_system_file(image, settings))

    # QEMU's name of each container, the options of its conversion from the
    # raw image, whether qemu-img checks it, and how it reaches the page: a
    # drop, saved as a download, or a handle, saved in place. The raw image
    # comes first: each container's saved disk must be its saved one.
    CONTAINERS = (("img", "raw", [], False, "drop"),
                  ("vhd", "vpc", ["-o", "subformat=dynamic"], False, "drop"),
                  ("vhd", "vpc", ["-o", "subformat=fixed"], False, "drop"),
                  ("vdi", "vdi", ["-o", "static=off"], True, "drop"),
                  ("qcow2", "qcow2", [], True, "drop"),
                  ("qcow2", "qcow2", ["-c"], True, "drop"),
                  ("qcow2", "qcow2", ["-c"], True, "handle"),
                  ("vmdk", "vmdk", ["-o", "subformat=monolithicSparse"], True, "drop"),
                  ("vmdk", "vmdk", ["-o", "subformat=monolithicSparse"], True, "handle"))

    def test_containers_saved_by_download_or_in_place_are_read_back_by_qemu(self):
        raw = fat_image(self.work / "raw.img", 16384, 16)
        self.open_page(self.http_base)
        for extension, qemu_format, options, checkable, way in self.CONTAINERS:
            with self.subTest(f"{qemu_format} {options} by {way}"):
                for download in self.downloads.iterdir():
                    download.unlink()
                image = self.work / f"win98.{extension}"
                image.unlink(missing_ok=True)
                run("qemu-img", "convert", "-f", "raw", "-O", qemu_format, *options, raw, image)
                original = image.read_bytes()
                if way == "drop":
                    self.drop_file(image)
                else:
                    self.put_in_private_files([image])
                    self.open_private(image.name)
                self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
                settings = self.make_changes_by_mouse_and_keys()
                self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
                saved = self.work / f"saved.{extension}"
                if way == "drop":
                    shutil.copy(self.downloaded(image.name), saved)
                    self.assertEqual(image.read_bytes(), original, "the page changed the user's file")
                else:
                    self.assertEqual(list(self.downloads.iterdir()), [], "the in-place path offered a download")
                    self.assertIn("in place", self.status())
                    saved.write_bytes(self.read_private(image.name))
                if checkable:
                    run("qemu-img", "check", "-f", qemu_format, saved)
                back = self.work / "back.img"
                run("qemu-img", "convert", "-f", qemu_format, "-O", "raw", saved, back)
                checked = run("fsck.fat", "-n", back, check=False)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                shown = desktop_show(saved)
                for key, value in settings.items():
                    self.assertEqual(shown[key], str(value), key)
                self.assertEqual(system_file_of(back), self.expected_system_file(raw, settings))
                # The whole disk is the one the page saved into the raw
                # image (the desktop program's --set takes other steps than
                # the window, so its clusters lie elsewhere), but for the
                # times the save gave the files, which are the clock's.
                if qemu_format == "raw":
                    page_raw = self.work / "page-raw.img"
                    shutil.copy(back, page_raw)
                    continue
                take_entry_times(back, page_raw)
                compared = run("qemu-img", "compare", "-f", "raw", "-F", qemu_format, page_raw, saved, check=False)
                self.assertEqual(compared.returncode, 0, compared.stdout + compared.stderr)

    # The first nine settings as the Windows defaults give them (the
    # README's table), and a system file that holds none of them, with the
    # last two set as Defaults must leave them.
    WINDOWS_DEFAULTS = {"BootMulti": 0, "BootKeys": 1, "BootGUI": 1, "Logo": 1, "DoubleBuffer": 0,
                        "BootDelay": 2, "BootMenu": 0, "BootMenuDelay": 30, "BootWarn": 1}
    AWAY_FROM_DEFAULTS = {"BootMulti": 1, "BootKeys": 0, "BootGUI": 0, "Logo": 0, "DoubleBuffer": 1,
                          "BootDelay": 9, "BootMenu": 1, "BootMenuDelay": 5, "BootWarn": 0,
                          "Network": 1, "BootMenuDefault": 4}

    def test_alt_d_puts_the_windows_defaults_and_ok_saves_them_as_the_desktop_writes(self):
        image = fat_image(self.work / "defaults.img", 16384, 16)
        desktop_set(image, self.AWAY_FROM_DEFAULTS)
        self.open_page(self.file_base)
        self.choose_file(image)
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        self.assertFalse(self.driver.find_element(By.ID, "form1-CheckBox4").is_selected())
        self.press_alt("d")
        self.settle()
        self.assertEqual(self.driver.find_element(By.ID, "form1-SpinEdit1").get_attribute("value"), "2")
        self.control("BitBtn1").click()  # OK
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
        saved = self.downloaded(image.name)
        shown = desktop_show(saved)
        for key, value in {**self.AWAY_FROM_DEFAULTS, **self.WINDOWS_DEFAULTS}.items():
            self.assertEqual(shown[key], str(value), key)
        self.assertEqual(system_file_of(saved), self.expected_system_file(image, self.WINDOWS_DEFAULTS))

    # VMDKs whose descriptor keeps the disk in other files, and the first
    # of them as QEMU names it.
    SPLIT_VMDKS = (("twoGbMaxExtentSparse", "split-s001.vmdk"), ("monolithicFlat", "split-flat.vmdk"))

    def test_vmdk_in_other_files_is_refused_naming_the_extent_and_the_ways_to_open_it(self):
        raw = fat_image(self.work / "raw.img", 16384, 16)
        self.open_page(self.file_base)
        for subformat, extent in self.SPLIT_VMDKS:
            with self.subTest(subformat):
                for old in self.work.glob("split*"):
                    old.unlink()
                image = self.work / "split.vmdk"
                run("qemu-img", "convert", "-f", "raw", "-O", "vmdk", "-o", f"subformat={subformat}", raw, image)
                self.assertTrue((self.work / extent).exists())
                self.assertEqual(desktop_show(image)["BootGUI"], "1", "the desktop program opens it")
                self.choose_file(image)
                self.assertEqual(self.wait_for_state("editing", "refused"), "refused")
                words = self.status()
                for part in (f"'{extent}'", "desktop program", "qemu-img convert -O vmdk"):
                    self.assertIn(part, words)
                box = self.driver.find_element(By.CSS_SELECTOR, ".message-box .message-text").text
                self.assertEqual(box, words)
                self.driver.switch_to.active_element.send_keys(Keys.ENTER)  # the box's OK
                # The conversion it names gives one file the page opens.
                one = self.work / "split-one.vmdk"
                run("qemu-img", "convert", "-O", "vmdk", image, one)
                self.choose_file(one)
                self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
                self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
                self.assertEqual(self.wait_for_state("closed"), "closed")

    def test_image_by_handle_is_written_in_place_only_where_it_changed(self):
        image = fat_image(self.work / "inplace.img", 2048, 12)
        original = image.read_bytes()
        self.open_page(self.http_base)
        self.put_in_private_files([image])
        self.open_private("inplace.img")
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        settings = self.make_changes_by_mouse_and_keys()
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
        self.assertEqual(list(self.downloads.iterdir()), [], "the in-place path offered a download")
        after = self.read_private("inplace.img")
        writes = self.driver.execute_script("return window.testWrites")
        written = sum(w["size"] for w in writes)
        self.assertLess(written, 64 * 1024, "more than the changed sectors were written")
        # Outside the written runs, every byte is the original's.
        touched = bytearray(len(original))
        for w in writes:
            touched[w["position"]:w["position"] + w["size"]] = b"\1" * w["size"]
        for at in range(0, len(original), 512):
            if not any(touched[at:at + 512]):
                self.assertEqual(after[at:at + 512], original[at:at + 512], f"sector at {at} changed unwritten")
        saved = self.work / "saved.img"
        saved.write_bytes(after)
        run("fsck.fat", "-n", saved)
        self.assertEqual(system_file_of(saved), self.expected_system_file(image, settings))

    def test_cancel_writes_nothing(self):
        image = fat_image(self.work / "cancel.img", 2048, 12)
        original = image.read_bytes()
        self.open_page(self.http_base)
        self.put_in_private_files([image])
        self.open_private("cancel.img")
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        self.click_check_box("CheckBox4")
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.assertEqual(self.wait_for_state("closed", "saved"), "closed")
        self.assertEqual(self.read_private("cancel.img"), original)
        self.assertEqual(self.driver.execute_script("return window.testWrites.length"), 0)

    def test_save_that_fails_keeps_the_window_and_writes_nothing(self):
        # A floppy with no cluster left: the save cannot write its copy.
        image = fat_image(self.work / "full.img", 1440, 12)
        listing = run("mdir", "-i", image, "::").stdout.splitlines()
        free = int(next(line for line in listing if "bytes free" in line).split("bytes")[0].replace(" ", ""))
        filler = self.work / "FILL.BIN"
        filler.write_bytes(bytes(free))
        run("mcopy", "-i", image, filler, "::FILL.BIN")
        original = image.read_bytes()
        desktop = run(ARGS.quorbin, "--set", "BootGUI=0", image.name, cwd=image.parent, check=False)
        self.assertNotEqual(desktop.returncode, 0)
        message, reason = desktop.stderr.splitlines()[0].removeprefix("quorbin: ").rsplit(": ", 1)
        self.open_page(self.http_base)
        self.put_in_private_files([image])
        self.open_private("full.img")
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        self.click_check_box("CheckBox4")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        box = self.wait_for("return document.querySelector('.message-box .message-text')")
        self.assertEqual(box.text.splitlines(), [message + ".", reason + "."])
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)  # the box's OK
        self.assertEqual(self.state(), "editing", "the window did not stay")
        self.assertFalse(self.driver.find_element(By.ID, "form1-CheckBox4").is_selected())
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.assertEqual(self.wait_for_state("closed"), "closed")
        self.assertEqual(self.read_private("full.img"), original)
        self.assertEqual(self.driver.execute_script("return window.testWrites.length"), 0)

    def test_image_changed_on_disk_since_it_was_opened_is_not_written(self):
        image = fat_image(self.work / "changed.img", 2048, 12)
        self.open_page(self.http_base)
        self.put_in_private_files([image])
        self.open_private("changed.img")
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        self.click_check_box("CheckBox4")
        # Another program writes the image meanwhile (an emulator left open).
        self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            navigator.storage.getDirectory().then(async function (root) {
              var writable = await (await root.getFileHandle('changed.img')).createWritable({keepExistingData: true});
              await writable.write({type: 'write', position: 0, data: new Uint8Array([0xEB])});
              await writable.close();
              window.testWrites = [];
              done();
            });""")
        meanwhile = self.read_private("changed.img")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saveFailed")
        self.assertIn("changed on disk since it was opened", self.status())
        self.assertEqual(self.read_private("changed.img"), meanwhile)
        self.assertEqual(self.driver.execute_script("return window.testWrites.length"), 0)

    def test_hostile_and_foreign_files_are_refused_in_the_desktop_words_unchanged(self):
        looping = fat_image(self.work / "looping.img", 16384, 16)
        loop_system_file_chain(looping)
        leaving = fat_image(self.work / "leaving.img", 16384, 16)
        loop_system_file_chain(leaving, next_cluster=0xFFF0)  # past the volume's last cluster
        raw = fat_image(self.work / "raw.img", 16384, 16)
        spoiled = self.work / "spoiled.vhd"
        run("qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o", "subformat=dynamic", raw, spoiled)
        spoil_dynamic_vhd_header(spoiled)
        # QEMU's stream of compressed grains, which the engine reads only:
        # refused at the open for writing, as the desktop program does.
        stream = self.work / "stream.vmdk"
        run("qemu-img", "convert", "-f", "raw", "-O", "vmdk", "-o", "subformat=streamOptimized", raw, stream)
        text = self.work / "notes.txt"
        text.write_text("not a disk\n")
        self.open_page(self.http_base)
        for path in (looping, leaving, spoiled, stream, text):
            with self.subTest(path.name):
                before = path.read_bytes()
                desktop = run(ARGS.quorbin, "--set", "BootGUI=0", path.name, cwd=path.parent, check=False)
                self.assertNotEqual(desktop.returncode, 0)
                self.assertEqual(path.read_bytes(), before, "the desktop program wrote")
                words = desktop.stderr.splitlines()[0].removeprefix("quorbin: ")
                self.put_in_private_files([path])
                self.open_private(path.name)
                self.assertEqual(self.wait_for_state("editing", "refused"), "refused")
                self.assertEqual(self.status(), words)
                box = self.driver.find_element(By.CSS_SELECTOR, ".message-box .message-text").text
                self.assertEqual(box, words)
                self.driver.switch_to.active_element.send_keys(Keys.ENTER)  # the box's OK
                self.assertEqual(self.read_private(path.name), before)
                self.assertEqual(self.driver.execute_script("return window.testWrites.length"), 0)

    def test_volume_past_4_gb_of_an_image_is_read_from_its_place(self):
        # A sparse 5 GB disk whose one partition starts at 4.5 GB: offsets
        # whose high 32 bits matter, which the C library's reads once lost.
        image = self.work / "far.img"
        start, length = 9 * 1024 ** 3 // 512 // 2, 1024 ** 3 // 512
        write_partition_table(image, [(start, length, True, FAT32_LBA_TYPE)])
        text = self.work / "MSDOS.SYS"
        text.write_bytes(SAMPLE.read_bytes().replace(b"BootGUI=1", b"BootGUI=0\r\nBootDelay=7"))
        fat_image(image, length // 2, 32, system_text=text, offset_sectors=start)
        self.assertEqual(desktop_show(image)["BootDelay"], "7")
        self.open_page(self.file_base)
        self.choose_file(image)
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        self.assertEqual(self.driver.find_element(By.ID, "form1-SpinEdit1").get_attribute("value"), "7")
        self.assertFalse(self.driver.find_element(By.ID, "form1-CheckBox4").is_selected())
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.assertEqual(self.wait_for_state("closed"), "closed")

    def test_partition_is_chosen_in_the_page_when_two_hold_the_system_file(self):
        image = self.work / "two.img"
        first, second, length = 2048, 2048 + 32768, 32768
        write_partition_table(image, [(first, length, True, FAT16_LBA_TYPE), (second, length, False, FAT16_LBA_TYPE)])
        fat_image(image, length // 2, 16, offset_sectors=first)
        fat_image(image, length // 2, 16, offset_sectors=second)
        first_before = system_file_of(image, first * 512)
        self.open_page(self.http_base)
        self.put_in_private_files([image])
        self.open_private("two.img")
        self.wait_for("return document.querySelector('.partition-box')")
        chosen = self.driver.switch_to.active_element
        self.assertEqual(chosen.get_attribute("id"), "partition-1", "the active one first")
        chosen.send_keys(Keys.ARROW_DOWN)
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        settings = self.make_changes_by_mouse_and_keys()
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
        saved = self.work / "saved.img"
        saved.write_bytes(self.read_private("two.img"))
        self.assertEqual(system_file_of(saved, first * 512), first_before, "the other partition changed")
        self.assertEqual(system_file_of(saved, second * 512),
                         self.expected_system_file(image, settings, partition=2, offset=second * 512))

    def test_lone_system_file_with_its_folder_keeps_the_copies_there(self):
        folder = self.work / "C"
        folder.mkdir()
        shutil.copy(SAMPLE, folder / "MSDOS.SYS")
        self.open_page(self.http_base)
        self.put_in_private_files([folder / "MSDOS.SYS"], folder="C")
        self.open_private("C", folder=True)
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        settings = self.make_changes_by_mouse_and_keys()
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
        self.assertEqual(self.private_names("C"), ["MSDOS.BAK", "MSDOS.INI", "MSDOS.SYS"])
        desktop_set(folder, as_the_window_saves(folder, settings))
        self.assertEqual(self.read_private("MSDOS.SYS", "C"), (folder / "MSDOS.SYS").read_bytes())
        self.assertEqual(self.read_private("MSDOS.INI", "C"), SAMPLE.read_bytes())

    def test_lone_system_file_by_file_input_is_offered_with_its_previous_text(self):
        folder = self.work / "D"
        folder.mkdir()
        shutil.copy(SAMPLE, folder / "MSDOS.SYS")
        self.open_page(self.file_base)
        self.choose_file(folder / "MSDOS.SYS")
        self.assertEqual(self.wait_for_state("editing", "refused"), "editing", self.status())
        # Alt+N shows the Note from its table, Esc closes it; nothing changes.
        self.press_alt("n")
        note = self.wait_for("return document.querySelector(\".modal-window[data-name='Form2']\")")
        self.assertIn("Important", note.text)
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.wait_for("return !document.querySelector('.modal-window')")
        settings = self.make_changes_by_mouse_and_keys(save_by_menu=True)
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
        self.assertIn("No copies", self.status())
        saved = self.downloaded("MSDOS.SYS").read_bytes()
        previous = self.driver.find_element(By.CSS_SELECTOR, "#downloads a[download='MSDOS-previous.SYS']")
        self.assertTrue(previous.is_displayed())
        desktop_set(folder, as_the_window_saves(folder, settings))
        self.assertEqual(saved, (folder / "MSDOS.SYS").read_bytes())


class WebKitPageTest(unittest.TestCase):
    """The download path in WebKit, the engine of Safari, through Debian's
    WebKitWebDriver and its MiniBrowser under Xvfb, with the page served on
    the loopback. (From the file system WebKit refuses the worker's reads of
    the user's file: see docs/web.md.) WebKit's driver sets no download
    folder, so the test keeps the Blob the page offers and reads it back."""

    MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

    @classmethod
    def setUpClass(cls):
        for tool in ("/usr/bin/WebKitWebDriver", cls.MINIBROWSER, "/usr/bin/Xvfb"):
            if not os.path.exists(tool):
                raise unittest.SkipTest(f"{tool} is missing (scripts/install-deps.sh web window)")
        from selenium.webdriver.webkitgtk.options import Options as WebKitOptions
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="quorbin-page-webkit-"))
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            os.environ["DISPLAY"] = ":" + display.readline().strip()
        page = pathlib.Path(ARGS.page).resolve()
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(page)))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_port}/"
        options = WebKitOptions()
        options.binary_location = cls.MINIBROWSER
        options.add_argument("--automation")
        cls.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
        cls.driver.set_script_timeout(60)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.xvfb.terminate()
        cls.xvfb.wait(timeout=10)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(dir=self.scratch))

    def browser_log(self):
        return ""  # WebKit's driver keeps no log of the page

    wait_for = PageTest.wait_for
    state = PageTest.state
    wait_for_state = PageTest.wait_for_state
    status = PageTest.status
    choose_file = PageTest.choose_file
    click_check_box = PageTest.click_check_box
    settle = PageTest.settle
    press_alt = PageTest.press_alt
    make_changes_by_mouse_and_keys = PageTest.make_changes_by_mouse_and_keys
    expected_system_file = PageTest.expected_system_file

    def test_image_by_file_input_saved_as_a_download_is_what_the_desktop_writes(self):
        image = fat_image(self.work / "win98.img", 16384, 16)
        original = image.read_bytes()
        self.driver.get(self.base + "index.html")
        self.wait_for("return document.body.dataset.ready === 'true'")
        self.driver.execute_script("""
            var assembled = QuorbinSave.assembled;
            QuorbinSave.assembled = function () { window.testDownload = assembled.apply(this, arguments); return window.testDownload; };""")
        self.choose_file(image)
        self.assertEqual(self.wait_for_state("editing", "refused", "failed"), "editing", self.status())
        settings = self.make_changes_by_mouse_and_keys()
        self.assertEqual(self.wait_for_state("saved", "saveFailed"), "saved", self.status())
        self.assertIn("offered as a download", self.status())
        encoded = self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1], reader = new FileReader();
            reader.onload = function () { done(reader.result.split(',')[1]); };
            reader.onerror = function () { done('!' + reader.error); };
            reader.readAsDataURL(window.testDownload);""")
        self.assertFalse(encoded.startswith("!"), encoded)
        saved = self.work / "saved.img"
        saved.write_bytes(base64.b64decode(encoded))
        self.assertEqual(image.read_bytes(), original, "the page changed the user's file")
        run("fsck.fat", "-n", saved)
        self.assertEqual(system_file_of(saved), self.expected_system_file(image, settings))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--quorbin", required=True)
    ARGS, rest = parser.parse_known_args()
    for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(tool):
            print(f"{tool} is missing (scripts/install-deps.sh web)", file=sys.stderr)
            sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
