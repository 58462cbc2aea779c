#!/usr/bin/env python3
"""Fails when units of src/ depend on each other, directly or round a longer loop.

A unit is a header with its implementation files: a/b.h, a/b.cpp, a/b_posix.cpp and a/b_win.cpp
are the unit a/b. Unit A depends on unit B when a file of A includes a file of B by its path
below src/ ("install/digest.h"). The dependencies must form no cycle, so that each unit can be
read, tested and changed with only the units below it in mind.

    unit_cycles.py SRC_DIR
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SYSTEM_SUFFIX = re.compile(r"_(posix|win)$")


def unit_of(relative: Path) -> str:
    return (relative.parent / SYSTEM_SUFFIX.sub("", relative.stem)).as_posix()


def dependencies(src: Path) -> dict[str, set[str]]:
    graph: dict[str, set[str]] = {}
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        unit = unit_of(file.relative_to(src))
        uses = graph.setdefault(unit, set())
        for included in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            if (src / included).is_file():
                other = unit_of(Path(included))
                if other != unit:
                    uses.add(other)
    return graph


def cycles(graph: dict[str, set[str]]) -> list[list[str]]:
    """The strongly connected components with more than one unit (Tarjan), iteratively."""
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    on_stack: set[str] = set()
    found: list[list[str]] = []
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            unit, successors = work[-1]
            advanced = False
            for other in successors:
                if other not in index:
                    index[other] = low[other] = len(index)
                    stack.append(other)
                    on_stack.add(other)
                    work.append((other, iter(sorted(graph.get(other, ())))))
                    advanced = True
                    break
                if other in on_stack:
                    low[unit] = min(low[unit], index[other])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[unit])
            if low[unit] == index[unit]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == unit:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    src = Path(sys.argv[1])
    graph = dependencies(src)
    loops = cycles(graph)
    for loop in loops:
        members = set(loop)
        print("units that depend on each other:", ", ".join(loop))
        for unit in loop:
            print(f"  {unit} includes {', '.join(sorted(graph[unit] & members))}")
    if loops:
        return 1
    print(f"{len(graph)} units, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
