#!/usr/bin/env python3
"""Assembles the page's folder from the engine the build made and web/page.

The engine (the generated loader, with the WebAssembly inside it) becomes
the body of one function in engine.js: the page makes its worker from that
function's own text, as a blob, since a page opened from the file system
may start no worker from a file. The classic style sheet is copied with each
picture it holds inline written out as a file of the page, so that the
page's policy can refuse every data: address.
"""
import argparse
import hashlib
import pathlib
import re
import shutil
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--engine", required=True)
parser.add_argument("--page", required=True)
parser.add_argument("--classic-css", required=True)
parser.add_argument("--version", required=True)
parser.add_argument("--out", required=True)
args = parser.parse_args()

out = pathlib.Path(args.out)
if out.exists():
    shutil.rmtree(out)
(out / "classic").mkdir(parents=True)

engine = pathlib.Path(args.engine).read_text(encoding="utf-8")
(out / "engine.js").write_text(
    "// Quorbin's engine, run in the page's worker (see window.js).\n"
    "function quorbinEngine() {\n" + engine + "\n}\n", encoding="utf-8")

page = pathlib.Path(args.page)
for source in page.iterdir():
    if source.name in ("slice_file.js", "engine_worker.js", "large_offsets.js"):
        continue  # inside the engine
    text = source.read_bytes()
    if source.suffix in (".html", ".js", ".css"):
        text = text.replace(b"@VERSION@", args.version.encode())
    (out / source.name).write_bytes(text)

classic = pathlib.Path(args.classic_css)
css = (classic / "98.css").read_text(encoding="utf-8")
css = re.sub(r"/\*# sourceMappingURL=.*?\*/", "", css)


def picture_file(match):
    address = match.group(1)
    header, _, data = address.partition(",")
    if not header.startswith("data:image/svg+xml"):
        raise SystemExit("a picture of the style sheet the page cannot write out: " + header)
    svg = urllib.parse.unquote(data).encode()
    name = "picture-" + hashlib.sha256(svg).hexdigest()[:12] + ".svg"
    (out / "classic" / name).write_bytes(svg)
    return 'url("' + name + '")'


css = re.sub(r'url\("(data:[^"]*)"\)', picture_file, css)
(out / "classic" / "98.css").write_text(css, encoding="utf-8")
for font in classic.glob("ms_sans_serif*.woff*"):
    shutil.copy(font, out / "classic" / font.name)
shutil.copy(classic.parent / "LICENSE", out / "classic" / "LICENSE.txt")
