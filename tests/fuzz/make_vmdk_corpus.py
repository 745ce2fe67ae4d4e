#!/usr/bin/env python3
"""Makes the seed inputs of the VMDK fuzz target: tiny monolithicSparse
images (a few KB, grains of one sector) with and without tables, zeroed
grains and a redundant copy, and descriptor files over flat, sparse and
zero extents, laid out field by field. Run once; the seeds are kept in the
corpus."""
import os
import struct
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "vmdk")
SECTOR = 512
SEPARATOR = b"\n--extent--\n"


def descriptor(sectors, create_type="monolithicSparse", extents=None):
    lines = ["# Disk DescriptorFile", "version=1", "CID=1a2b3c4d", "parentCID=ffffffff",
             'createType="%s"' % create_type, "", "# Extent description"]
    lines += extents or ['RW %d SPARSE "test.vmdk"' % sectors]
    lines += ["", "#DDB", 'ddb.adapterType = "ide"', ""]
    return "\n".join(lines).encode()


def sparse(sectors, grain=1, redundant=True, zeroed=False, tables=True, embedded=True, used=()):
    grains = (sectors + grain - 1) // grain
    count = (grains + 511) // 512
    directory_sectors = (count * 4 + SECTOR - 1) // SECTOR
    descriptor_at, descriptor_sectors = (1, 2) if embedded else (0, 0)
    at = 1 + descriptor_sectors
    rgd = at if redundant else 0
    if redundant:
        at += directory_sectors + (4 * count if tables else 0)
    gd = at
    at += directory_sectors + (4 * count if tables else 0)
    overhead = at
    image = bytearray(overhead * SECTOR)
    flags = 1 | (2 if redundant else 0) | (4 if zeroed else 0)
    struct.pack_into("<4sIIQQQQIQQQB4sH", image, 0, b"KDMV", 2 if zeroed else 1, flags, sectors,
                     grain, descriptor_at, descriptor_sectors, 512, rgd, gd, overhead, 0,
                     b"\n \r\n", 0)
    if embedded:
        text = descriptor(sectors)
        image[SECTOR:SECTOR + len(text)] = text
    for directory in ([gd, rgd] if redundant else [gd]):
        if not tables:
            continue
        for t in range(count):
            table = directory + directory_sectors + 4 * t
            struct.pack_into("<I", image, directory * SECTOR + 4 * t, table)
            for g in used:
                if g // 512 == t:
                    entry = 1 if zeroed and g % 2 else len(image) // SECTOR + used.index(g) * grain
                    struct.pack_into("<I", image, table * SECTOR + 4 * (g % 512), entry)
    for g in used:
        image += bytes([0x41 + g % 26]) * (grain * SECTOR)
    return bytes(image)


def stream(sectors, grain, used):
    """A streamOptimized image: its directory and table in front, each
    grain a marker and a zlib stream."""
    image = bytearray(sparse(sectors, grain=grain, redundant=False, tables=True))
    struct.pack_into("<II", image, 4, 3, 1 | (1 << 16) | (1 << 17))
    struct.pack_into("<H", image, 77, 1)
    text = bytes(image[SECTOR:3 * SECTOR]).replace(b'"monolithicSparse"', b'"streamOptimized"') + b"\0"
    image[SECTOR:3 * SECTOR] = text
    gd = struct.unpack_from("<Q", image, 56)[0]
    table = struct.unpack_from("<I", image, gd * SECTOR)[0]
    for g in used:
        data = zlib.compress(bytes([0x30 + g % 40]) * (grain * SECTOR // 2) + bytes(range(256)) * (grain * SECTOR // 512))
        struct.pack_into("<I", image, table * SECTOR + 4 * g, len(image) // SECTOR)
        piece = struct.pack("<QI", g * grain, len(data)) + data
        image += piece + bytes(-len(piece) % SECTOR)
    return bytes(image)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(data)


os.makedirs(OUT, exist_ok=True)
write("monolithic-tables", sparse(64, used=(0, 3)))
write("monolithic-no-tables", sparse(64, tables=False))
write("monolithic-zeroed", sparse(64, zeroed=True, used=(1, 2)))
write("monolithic-no-redundant", sparse(600, redundant=False, used=(513,)))
flat = bytes(range(256)) * 32
write("descriptor-extents",
      descriptor(0, "twoGbMaxExtentSparse",
                 ['RW 8 FLAT "e1" 0', 'RDONLY 4 ZERO', 'RW 64 SPARSE "e2"', 'RW 4 FLAT "e3" 8'])
      + SEPARATOR + flat + SEPARATOR + sparse(64, embedded=False, used=(5,)) + SEPARATOR + flat)
write("stream", stream(64, 4, (0, 5, 9)))
write("descriptor-flat", descriptor(0, "monolithicFlat", ['RW 16 FLAT "e1" 0']) + SEPARATOR + flat)
