#!/usr/bin/python3
"""The page's speed and memory, each measure paired with its yardstick in
the same round, the one that goes first alternating:

- ready: the page opened until its engine is compiled and its window shown,
  against a blank page in the same browser; the bound is 1.5 times the
  blank page plus 300 ms;
- a 2 GB FAT32 raw image opened and saved in place (through a handle of the
  browser's private file system, the code a picked file runs), one setting
  changed, against `cp` of the same file; the bound is 1.5 times the copy,
  the browser's floor since it swaps in a full copy of the file at the save;
- the engine's WebAssembly memory while that image is open and after the
  save, which must stay under 32 MB.

  bench/web_page_bench.py [--rounds N] [--page build/web/page]
Prints one line per measure and exits non-zero when a bound is missed.
"""
import argparse
import functools
import http.server
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

REPO = pathlib.Path(__file__).resolve().parents[1]
SAMPLE = REPO / "samples" / "win98" / "MSDOS.SYS"
IMAGE_BYTES = 2 * 1024 ** 3
MEMORY_BOUND = 32 * 1024 ** 2


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def tool(*command):
    subprocess.run(list(map(str, command)), check=True, capture_output=True, timeout=600,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"), stdin=subprocess.DEVNULL)


def big_image(path):
    """2 GB written out (no holes, so that cp copies every byte), FAT32."""
    with open(path, "wb") as out:
        chunk = bytes(64 * 1024 ** 2)
        for _ in range(IMAGE_BYTES // len(chunk)):
            out.write(chunk)
    tool("mkfs.fat", "-F", "32", "-n", "WIN98", path)
    tool("mcopy", "-i", path, SAMPLE, "::MSDOS.SYS")
    tool("mattrib", "-i", path, "+r", "+h", "+s", "::MSDOS.SYS")


def browser(scratch):
    options = Options()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--proxy-server=http://127.0.0.1:9",
                 f"--user-data-dir={scratch / 'profile'}", "--no-first-run"):
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(600)
    return driver


def wait_for(driver, script, timeout=600):
    end = time.time() + timeout
    while time.time() < end:
        if driver.execute_script(script):
            return
        time.sleep(0.01)
    raise SystemExit("waited for: " + script)


def page_ready(driver, base):
    start = time.perf_counter()
    driver.get(base + "index.html")
    wait_for(driver, "return document.body.dataset.ready === 'true'")
    return time.perf_counter() - start


def blank_ready(driver, base):
    start = time.perf_counter()
    driver.get(base + "blank.html")
    wait_for(driver, "return document.readyState === 'complete'")
    return time.perf_counter() - start


def put_in_private_files(driver, path):
    driver.execute_script("""
        var input = document.createElement('input');
        input.type = 'file'; input.id = 'bench-source'; input.style.display = 'none';
        document.body.appendChild(input);""")
    driver.find_element(By.ID, "bench-source").send_keys(str(path))
    error = driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        var file = document.getElementById('bench-source').files[0];
        navigator.storage.getDirectory().then(async function (root) {
          for await (var name of root.keys()) await root.removeEntry(name, {recursive: true});
          var writable = await (await root.getFileHandle(file.name, {create: true})).createWritable();
          await writable.write(file);
          await writable.close();
          done('');
        }).catch(function (e) { done(String(e)); });""")
    if error:
        raise SystemExit(error)


def engine_memory(driver):
    return driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        var listener = function (event) {
          if (event.data.type === 'memory') { Quorbin.worker.removeEventListener('message', listener); done(event.data.bytes); }
        };
        Quorbin.worker.addEventListener('message', listener);
        Quorbin.worker.postMessage({type: 'memory'});""")


def open_and_save_in_place(driver, name, memory):
    """Open by the handle, one click, OK; until the file is replaced."""
    driver.execute_script("document.body.dataset.state = ''")
    start = time.perf_counter()
    driver.execute_async_script("""
        var name = arguments[0], done = arguments[arguments.length - 1];
        navigator.storage.getDirectory().then(async function (root) {
          await Quorbin.openHandle(await root.getFileHandle(name)); done('');
        });""", name)
    wait_for(driver, "return document.body.dataset.state === 'editing' || document.body.dataset.state === 'refused'")
    if driver.execute_script("return document.body.dataset.state") != "editing":
        raise SystemExit("refused: " + driver.find_element(By.ID, "status").text)
    memory.append(engine_memory(driver))
    driver.find_element(By.CSS_SELECTOR, "label[for='form1-CheckBox4']").click()
    driver.find_element(By.ID, "form1-BitBtn1").click()
    wait_for(driver, "return document.body.dataset.state === 'saved' || document.body.dataset.state === 'saveFailed'")
    elapsed = time.perf_counter() - start
    if driver.execute_script("return document.body.dataset.state") != "saved":
        raise SystemExit("not saved: " + driver.find_element(By.ID, "status").text)
    memory.append(engine_memory(driver))
    return elapsed


def browser_swap_copy(driver, name):
    """What the browser itself does at any in-place save: the full copy of
    the file it writes into (made, then dropped)."""
    return driver.execute_async_script("""
        var name = arguments[0], done = arguments[arguments.length - 1];
        navigator.storage.getDirectory().then(async function (root) {
          var handle = await root.getFileHandle(name);
          var start = performance.now();
          var writable = await handle.createWritable({keepExistingData: true});
          var elapsed = performance.now() - start;
          await writable.abort();
          done(elapsed / 1000);
        });""", name)


def copy_with_cp(source, target):
    start = time.perf_counter()
    subprocess.run(["cp", str(source), str(target)], check=True, timeout=600)
    elapsed = time.perf_counter() - start
    target.unlink()
    return elapsed


def report(name, measured, yardstick, bound_of):
    ratios = [m / y for m, y in zip(measured, yardstick)]
    median_measured = statistics.median(measured)
    median_yardstick = statistics.median(yardstick)
    bound = bound_of(median_yardstick)
    ok = median_measured <= bound
    print(f"{name}: {median_measured * 1000:.0f} ms against {median_yardstick * 1000:.0f} ms "
          f"(ratio {min(ratios):.2f} / {statistics.median(ratios):.2f} / {max(ratios):.2f}), "
          f"bound {bound * 1000:.0f} ms: {'within' if ok else 'MISSED'}")
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--page", default=str(REPO / "build" / "web" / "page"))
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="quorbin-web-bench-"))
    try:
        page = scratch / "page"
        shutil.copytree(args.page, page)
        (page / "blank.html").write_text("<!DOCTYPE html><html><head><meta charset='utf-8'>"
                                         "<title>blank</title></head><body></body></html>\n")
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(page)))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_port}/"
        driver = browser(scratch)
        ready, blank = [], []
        for round_number in range(max(5, args.rounds)):
            pair = [lambda: ready.append(page_ready(driver, base)), lambda: blank.append(blank_ready(driver, base))]
            for measure in (pair if round_number % 2 == 0 else reversed(pair)):
                measure()
        ok = report("page ready vs blank page", ready, blank, lambda b: 1.5 * b + 0.3)

        image = scratch / "big.img"
        big_image(image)
        page_ready(driver, base)
        saves, copies, swaps, memory = [], [], [], []
        for round_number in range(args.rounds):
            put_in_private_files(driver, image)
            trio = [lambda: saves.append(open_and_save_in_place(driver, image.name, memory)),
                    lambda: copies.append(copy_with_cp(image, scratch / "copy.img")),
                    lambda: swaps.append(browser_swap_copy(driver, image.name))]
            for measure in (trio if round_number % 2 == 0 else reversed(trio)):
                measure()
        ok &= report("2 GB FAT32 open and save in place vs cp", saves, copies, lambda c: 1.5 * c)
        # Not a bound of its own: how much of the save is the browser's copy.
        report("2 GB FAT32 open and save in place vs the browser's own swap copy", saves, swaps,
               lambda c: 1.5 * c)
        largest = max(memory)
        print(f"WebAssembly memory with the 2 GB image: largest {largest / 1024 ** 2:.1f} MB "
              f"of {len(memory)} looks, bound 32 MB: {'within' if largest < MEMORY_BOUND else 'MISSED'}")
        ok &= largest < MEMORY_BOUND
        driver.quit()
        server.shutdown()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
