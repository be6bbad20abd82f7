#!/usr/bin/env python3
"""Holds the core to its layer rule: a folder of the core includes only
folders listed above it in cmake/CoreSources.cmake (or itself), and nothing of
Qt, the window or the command line. Prints each include that breaks it.

usage: check_layers.py SOURCE-DIR"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
listed = (root / "cmake" / "CoreSources.cmake").read_text()
block = re.search(r"set\(TOLVANE_CORE_DIRS\n(.*?)\n\)", listed, re.S).group(1)
layers = [line.split("#")[0].strip() for line in block.splitlines() if line.split("#")[0].strip()]
rank = {layer: i for i, layer in enumerate(layers)}


def layer_of(path: str):
    """The core folder a path inside src/ lies in (the longest listed prefix)."""
    best = None
    for layer in layers:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
faults = []
for file in sorted((root / "src").rglob("*")):
    if file.suffix not in (".h", ".cpp"):
        continue
    rel = file.relative_to(root / "src").as_posix()
    own = layer_of(rel)
    if own is None:
        continue  # a front end (cli, app) may include any part of the core
    for kind, name in include.findall(file.read_text(errors="replace")):
        if kind == "<":
            if name.startswith(("Q", "qt")):
                faults.append(f"src/{rel}: includes <{name}>: the core takes no Qt")
            continue
        target = layer_of(name)
        if target is None:
            if name.split("/")[0] in ("app", "cli"):
                faults.append(f"src/{rel}: includes \"{name}\": the core includes no front end")
            continue
        if rank[target] > rank[own]:
            faults.append(f"src/{rel}: includes \"{name}\": {target} comes after {own}")

for fault in faults:
    print(fault)
if not layers:
    print("no core folders found in cmake/CoreSources.cmake")
    sys.exit(1)
sys.exit(1 if faults else 0)
