"""The one table that bench/run.sh prints.

   table.py --rows-of STORE_JSON   the paired store benchmarks as rows
   table.py ROWS_TSV               the rows as a Markdown table

A row is four tab-separated fields: measure, figures (medians of the
measured and of its yardstick), the ratio within a round as
min / median / max, and the target of the ratio (may be empty)."""
import json
import sys


def rows_of(store_json):
    for run in json.load(open(store_json))["benchmarks"]:
        target = run.get("target_at_most")
        print("\t".join([
            run["label"],
            f"{run['measured_ms']:.3g} / {run['yardstick_ms']:.3g} ms",
            f"{run['ratio_min']:.2f} / {run['ratio_median']:.2f} / {run['ratio_max']:.2f}",
            f"at most {target:g}" if target else "",
        ]))


def table(rows_tsv):
    header = ("measured / yardstick", "medians", "ratio min / median / max", "target")
    rows = [tuple(line.rstrip("\n").split("\t")) for line in open(rows_tsv) if line.strip()]
    for row in rows:
        if len(row) != 4:
            sys.exit(f"a row needs four tab-separated fields: {row}")
    width = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
    for i, row in enumerate([header] + rows):
        print("| " + " | ".join(f"{field:<{width[j]}}" for j, field in enumerate(row)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in width) + "|")


if sys.argv[1] == "--rows-of":
    rows_of(sys.argv[2])
else:
    table(sys.argv[1])
