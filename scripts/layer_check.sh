#!/usr/bin/env bash
# Lists every include from a folder into one listed after it in ORVANTA_FOLDERS (CMakeLists.txt),
# tests included, and fails when more than the allowed number remain or when a data library (CORE)
# includes a header of a library that draws. Also fails when a score model source (tests left out)
# calls a global accessor of a higher layer or reads a process-wide current store: the model asks
# its store (StorePartner, StoreLayout, StoreChordEditing, HeaderStore). Usage:
# scripts/layer_check.sh [MAX] (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3 - "${1:-4}" <<'PY'
import os, re, subprocess, sys

limit = int(sys.argv[1])
top = open("CMakeLists.txt").read()
# The list's words up to its closing parenthesis, comments (which may hold parentheses) left out.
folders = []
for line in top.split("set(ORVANTA_FOLDERS", 1)[1].splitlines():
    code = line.split("#")[0]
    folders += code.split(")")[0].split()
    if ")" in code:
        break
rank = {f: i for i, f in enumerate(folders)}

def kind(folder):
    path = os.path.join(folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return None
    text = open(path).read()
    call = re.search(r"orvanta_(?:folder|library)\(\s*\S+(.*?)\)", text, re.S)
    return "CORE" if call and re.search(r"\bCORE\b", call.group(1)) else "WIDGETS"

kinds = {f: kind(f) for f in folders}

def folder_of(path):
    best = None
    for f in folders:
        if (path == f or path.startswith(f + "/")) and (best is None or len(f) > len(best)):
            best = f
    return best

upward, core_to_widgets = [], []
for path in subprocess.check_output(["git", "ls-files", "*.cpp", "*.h"], text=True).split():
    source = folder_of(os.path.dirname(path))
    if source is None:
        continue
    for number, line in enumerate(open(path, errors="replace"), 1):
        match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not match:
            continue
        target = folder_of(os.path.dirname(match.group(1)))
        if target is None or target == source:
            continue
        where = f"{path}:{number}: {source} -> {match.group(1)}"
        if rank[target] > rank[source]:
            upward.append(where)
        if kinds.get(source) == "CORE" and kinds.get(target) == "WIDGETS" and "/tests/" not in path:
            core_to_widgets.append(where)

# A call of a process-wide accessor; a declaration or definition has its return type right before
# the name (`ScorePlaybackBridge& PlaybackBridge()`).
accessor = re.compile(r"\b(PlaybackBridge|ScoreLayout|ChordEditing|GetCurrentScoreStore|SetCurrentScoreStore)\s*\(|\bg_currentStore\b")
model_calls = []
for path in subprocess.check_output(["git", "ls-files", "score/model/*.cpp", "score/model/*.h"], text=True).split():
    if "/tests/" in path:
        continue
    for number, line in enumerate(open(path, errors="replace"), 1):
        code = line.split("//")[0]
        for match in accessor.finditer(code):
            before = code[: match.start()]
            declared = re.search(r"\w[&*]\s*$", before) and match.group(1)
            if not declared and not before.rstrip().endswith((".", "->", "::")):
                model_calls.append(f"{path}:{number}: {line.strip()}")
                break

for line in upward:
    print(line)
print(f"{len(upward)} includes into a folder listed later (at most {limit})")
for line in core_to_widgets:
    print("data library includes a drawing one:", line)
for line in model_calls:
    print("score model calls a global accessor:", line)
sys.exit(1 if len(upward) > limit or core_to_widgets or model_calls else 0)
PY
