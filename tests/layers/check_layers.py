#!/usr/bin/env python3
"""Fails when a file includes a folder above its own layer.

Usage: check_layers.py ROOT
"""
import os
import re
import sys

# Bottom up. Folders of one rank are peers and do not include each other;
# the three folders of checks are one layer.
RANK = {
    "interface": 0,
    "util": 1,
    "develop": 2,
    "pluginmgr": 2,
    "imagelib": 3,
    "preview": 4,
    "resources": 5,
    "core": 6,
    "stdplugin": 7,
    "tools": 7,
    "tests": 8,
    "bench": 8,
    "fuzz": 8,
}
ONE_LAYER = {"tests", "bench", "fuzz"}
SOURCE = (".c", ".cpp", ".h", ".hpp", ".inl", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def sources(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith(".") or top.startswith("build") or not os.path.isdir(path):
            continue
        for folder, dirs, files in os.walk(path):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def includes(root, rel):
    """The project files that rel includes, as paths from root."""
    found = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, name = m.group(1) == '"', m.group(2)
            bases = [os.path.dirname(rel), ""] if quoted else [""]
            for base in bases:
                candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
                if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
                    found.append((number, candidate))
                    break
    return found


def top(rel):
    return rel.split("/", 1)[0]


def layer_faults(graph):
    faults = []
    for rel, targets in graph.items():
        here = top(rel)
        for number, target in targets:
            there = top(target)
            if there == here or (here in ONE_LAYER and there in ONE_LAYER):
                continue
            if RANK[there] >= RANK[here]:
                faults.append(f"{rel}:{number}: {here}/ includes {target}, a folder not below it")
    return faults


def check(root):
    faults = []
    graph = {}
    for rel in sources(root):
        if top(rel) not in RANK:
            faults.append(f"{rel}: {top(rel)}/ has no layer")
            continue
        graph[rel] = [(n, t) for n, t in includes(root, rel) if top(t) in RANK]
    faults += layer_faults(graph)
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
