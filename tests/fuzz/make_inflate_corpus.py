#!/usr/bin/env python3
"""Makes the seeds of the inflate fuzz target: small streams from zlib (through
Python's zlib module) in each block kind, raw and in the zlib wrapper, each
behind the byte that chooses the wrapper and the output's size. Run once;
the seeds are kept in the corpus."""
import os
import random
import sys
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "inflate")
os.makedirs(out, exist_ok=True)

words = [b"[Options]", b"BootGUI=1", b"BootMulti=1", b"Logo=0", b"WinDir=C:\\WINDOWS", b"\r\n", b";x"]
pick = random.Random(3)
text = b"".join(pick.choice(words) for _ in range(150))
boot = bytearray(1024)
boot[0:11] = b"\xEB\x3C\x90MSWIN4.1"
boot[510:512] = b"\x55\xAA"
boot[1022:1024] = b"\x55\xAA"
noise = random.Random(5).randbytes(600)

seeds = [
    ("raw-stored", False, text[:300], 0, zlib.Z_DEFAULT_STRATEGY),
    ("raw-fixed", False, text, 6, zlib.Z_FIXED),
    ("raw-dynamic", False, text, 9, zlib.Z_DEFAULT_STRATEGY),
    ("raw-rle-boot-sector", False, bytes(boot), 6, zlib.Z_RLE),
    ("zlib-huffman-noise", True, noise, 6, zlib.Z_HUFFMAN_ONLY),
    ("zlib-dynamic", True, text + bytes(boot), 6, zlib.Z_FILTERED),
]
for name, wrapped, data, level, strategy in seeds:
    compressor = zlib.compressobj(level, zlib.DEFLATED, 15 if wrapped else -15, 8, strategy)
    stream = compressor.compress(data) + compressor.flush()
    with open(os.path.join(out, name), "wb") as seed:
        seed.write(bytes([1 if wrapped else 0]) + stream)
