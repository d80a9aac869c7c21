#!/usr/bin/python3
"""Note rates of the whole recognition page set, per page and over its parts.

  page_rates.py [--build DIR] [--jobs N] [--only REGEX] [--split tune|held] [--set DIR] [--cache FILE] [--json]

Every page of page_set/split.txt, clean and in each degraded copy that exists (_200, _rot,
_noise, _blur), is recognised by `recognize --score`, played by `enfdump --midi` and compared
with the page's own MIDI by note_rates.py: precision, recall and F1 by pitch and onset as the
score plays, and the same with each measure re-aligned. Prints one row per page and copy, then the
sums over the set: tuned-on and held-out pages apart, clean and degraded copies apart, and each of
those per engraver. DIR is the build folder (build-sanitize beside the sources by default). With
--cache, the counts of each page copy are kept in FILE (JSON) and a later run recognises only the
copies FILE does not hold yet. With --split, only the pages of that part are recognised (while
tuning, --split tune keeps the held-out pages unread). --set reads another folder of pages laid
out as page_set (its own split.txt, TIFFs and MIDI files).
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import note_rates  # noqa: E402

PAGES = os.path.join(HERE, "page_set")
COPIES = ["", "_200", "_rot", "_noise", "_blur"]


def read_split():
    """(name, engraver, split) of every page in split.txt."""
    rows = []
    for line in open(os.path.join(PAGES, "split.txt"), encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            rows.append(tuple(line.split()[:3]))
    return rows


def recognise(build, name, copy, scratch):
    """note_rates' counts of one page copy; a page that does not recognise finds no notes."""
    image = os.path.join(PAGES, name + copy + ".tif")
    enf, mid = os.path.join(scratch, name + copy + ".enf"), os.path.join(scratch, name + copy + ".mid")
    truth = note_rates.read_midi(os.path.join(PAGES, name + ".mid"))
    ok = subprocess.run([os.path.join(build, "tools", "recognize"), "--score", enf, image],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    ok = ok and subprocess.run([os.path.join(build, "tools", "enfdump"), "--midi", mid, enf],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    found = note_rates.read_midi(mid) if ok and os.path.exists(mid) else ([], [])
    return note_rates.counts(found, truth)


def add(total, c):
    for kind, v in c.items():
        total[kind] = [a + b for a, b in zip(total.get(kind, [0, 0, 0]), v)]


def line(label, c):
    r = {k: note_rates.rates(*v) for k, v in c.items()}
    return (f"{label:<32} notes {r['played']['truth']:5d}  played P {r['played']['precision']:.3f} "
            f"R {r['played']['recall']:.3f} F1 {r['played']['f1']:.3f}   re-aligned P {r['measures']['precision']:.3f} "
            f"R {r['measures']['recall']:.3f} F1 {r['measures']['f1']:.3f}"), r


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "..", "build-sanitize"))
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--only", default="", help="pages whose name matches this")
    ap.add_argument("--split", choices=["tune", "held"], help="only the pages of this part")
    ap.add_argument("--set", help="a folder of pages laid out as page_set")
    ap.add_argument("--cache", help="a JSON file of counts kept between runs")
    ap.add_argument("--json", action="store_true")
    a = ap.parse_args()
    global PAGES
    PAGES = os.path.abspath(a.set) if a.set else PAGES
    cache = json.load(open(a.cache)) if a.cache and os.path.exists(a.cache) else {}
    work = []
    for name, engraver, split in read_split():
        if (a.only and not re.search(a.only, name)) or (a.split and split != a.split):
            continue
        for copy in COPIES:
            if os.path.exists(os.path.join(PAGES, name + copy + ".tif")):
                work.append((name, engraver, split, copy))
    todo = [w for w in work if w[0] + w[3] not in cache]
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for w, c in zip(todo, pool.map(lambda w: recognise(a.build, w[0], w[3], scratch), todo)):
            cache[w[0] + w[3]] = c
    if a.cache:
        json.dump(cache, open(a.cache, "w"))
    results = [cache[w[0] + w[3]] for w in work]
    groups = {}
    for (name, engraver, split, copy), c in zip(work, results):
        text, r = line(f"{name}{copy} {engraver} {split}", c)
        print(json.dumps({"page": name + copy, "engraver": engraver, "split": split, **r}) if a.json else text)
        condition = "clean" if copy == "" else "degraded"
        for key in [(split, condition, "all"), (split, condition, engraver), ("all", condition, "all")]:
            add(groups.setdefault(key, {}), c)
    print()
    order = {"tune": 0, "held": 1, "all": 2, "clean": 0, "degraded": 1}
    for key in sorted(groups, key=lambda k: (order[k[0]], order[k[1]], k[2] != "all", k[2])):
        text, r = line(" ".join(key), groups[key])
        print(json.dumps({"group": list(key), **r}) if a.json else text)


if __name__ == "__main__":
    main()
