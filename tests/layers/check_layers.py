#!/usr/bin/env python3
"""Fails when a file includes a folder above its own layer, or when units (a
.cpp and its .h count as one) of one folder include each other in a loop.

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


def unit(rel):
    return os.path.splitext(rel)[0]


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


def loops(graph):
    """Strongly connected sets of more than one unit, units of one folder only."""
    edges = {}
    for rel, targets in graph.items():
        u = unit(rel)
        edges.setdefault(u, set())
        for _, target in targets:
            v = unit(target)
            if v != u and top(target) == top(rel):
                edges[u].add(v)
                edges.setdefault(v, set())
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        # Iterative Tarjan: the graphs are small, but recursion limits are not ours.
        work = [(v, iter(sorted(edges[v])))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        while work:
            node, children = work[-1]
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                    break
                if child in on:
                    low[node] = min(low[node], index[child])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    members = []
                    while True:
                        w = stack.pop()
                        on.discard(w)
                        members.append(w)
                        if w == node:
                            break
                    if len(members) > 1:
                        found.append(sorted(members))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return sorted(found)


def check(root):
    faults = []
    graph = {}
    for rel in sources(root):
        if top(rel) not in RANK:
            faults.append(f"{rel}: {top(rel)}/ has no layer")
            continue
        graph[rel] = [(n, t) for n, t in includes(root, rel) if top(t) in RANK]
    faults += layer_faults(graph)
    for members in loops(graph):
        faults.append("units include each other in a loop: " + ", ".join(members))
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
