"""Turns the benchmark figures into the one table that bench/run.sh prints."""
import json
import sys

store_json, editor, bare, label = sys.argv[1], sys.argv[2].split(), sys.argv[3].split(), sys.argv[4].split()

median = {}
for run in json.load(open(store_json))["benchmarks"]:
    if run.get("aggregate_name") == "median":
        median[run["run_name"].removesuffix("/real_time")] = run["real_time"]  # milliseconds


def ms(name):
    return median[name]


rows = [
    ("Load, typical Windows 98 file", f"{ms('BM_Load/0'):.3f} ms", ""),
    ("Save, typical Windows 98 file", f"{ms('BM_Save/0'):.3f} ms", ""),
    ("Load, 1 MB / 16 MB", f"{ms('BM_Load/1'):.2f} / {ms('BM_Load/16'):.2f} ms", ""),
    ("Save, 1 MB / 16 MB", f"{ms('BM_Save/1'):.2f} / {ms('BM_Save/16'):.2f} ms", ""),
    ("Flushed copy, 1 MB / 16 MB", f"{ms('BM_FlushedCopy/1'):.2f} / {ms('BM_FlushedCopy/16'):.2f} ms", ""),
    ("Save 1 MB / flushed copy 1 MB", f"{ms('BM_Save/1') / ms('BM_FlushedCopy/1'):.2f}", ""),
    ("Save 16 MB / flushed copy 16 MB", f"{ms('BM_Save/16') / ms('BM_FlushedCopy/16'):.2f}", "at most 3"),
    ("Save 16 MB / save 1 MB", f"{ms('BM_Save/16') / ms('BM_Save/1'):.1f}", "at most 20"),
    ("Load 16 MB / load 1 MB", f"{ms('BM_Load/16') / ms('BM_Load/1'):.1f}", "at most 20"),
    ("Start-up to window shown, editor / bare Qt window",
     f"{float(editor[0]):.0f} / {float(bare[0]):.0f} ms = {float(editor[0]) / float(bare[0]):.2f}", "at most 1.2"),
    ("Peak resident memory, editor / bare Qt window",
     f"{int(editor[1]) / 1024:.1f} / {int(bare[1]) / 1024:.1f} MB = {int(editor[1]) / int(bare[1]):.2f}", "at most 1.2"),
    ("Start-up, editor / Qt window showing one label",
     f"{float(editor[0]):.0f} / {float(label[0]):.0f} ms = {float(editor[0]) / float(label[0]):.2f}", ""),
    ("Peak resident memory, editor / Qt window showing one label",
     f"{int(editor[1]) / 1024:.1f} / {int(label[1]) / 1024:.1f} MB = {int(editor[1]) / int(label[1]):.2f}", ""),
]

width = [max(len(r[i]) for r in rows + [("measure", "figure", "target")]) for i in range(3)]
print(f"| {'measure':<{width[0]}} | {'figure':<{width[1]}} | {'target':<{width[2]}} |")
print(f"|{'-' * (width[0] + 2)}|{'-' * (width[1] + 2)}|{'-' * (width[2] + 2)}|")
for r in rows:
    print(f"| {r[0]:<{width[0]}} | {r[1]:<{width[1]}} | {r[2]:<{width[2]}} |")
