#!/usr/bin/env python3
"""The include rules of the source tree, checked without building it.

  - A file under src/<layer>/ includes only its own layer and the layers
    below it, as CMakeLists.txt lists them (GESTOR_LAYERS, GESTOR_BELOW_*);
    src/main.cc stands above every layer.
  - No include is written with "../", under src/, tests/ or bench/.
  - No new include cycle between the modules of one layer (a module is the
    .h/.cc pair of one name under src/<layer>/). The cycles the tree has
    today are listed in tools/known_cycles.txt: a cycle inside one of those
    groups passes, any other fails.

Each fault is printed as FILE:LINE: text, and the exit code is 1.
--self-test plants each kind of fault in a copy of the tree and checks that
it is caught.

Usage: check_layers.py [--root DIR] [--self-test]
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

KNOWN_FILE = os.path.join("tools", "known_cycles.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_EXTENSIONS = (".h", ".cc")


def read_layers(root):
    """The layers in order and, for each, the layers it may include."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    order = re.search(r"set\(GESTOR_LAYERS\s+([^)]*)\)", text)
    if order is None:
        sys.exit("check_layers: CMakeLists.txt has no set(GESTOR_LAYERS ...)")
    layers = order.group(1).split()
    below = {layer: [] for layer in layers}
    for m in re.finditer(r"set\(GESTOR_BELOW_(\w+)\s*([^)]*)\)", text):
        below[m.group(1)] = [b for b in m.group(2).replace('"', " ").split() if b]
    reach = {}

    def reachable(layer):
        if layer not in reach:
            seen = set()
            for b in below.get(layer, []):
                seen.add(b)
                seen |= reachable(b)
            reach[layer] = seen
        return reach[layer]

    return layers, {layer: reachable(layer) | {layer} for layer in layers}


def read_known(root):
    """Known cycles: (layer, set of modules, line number)."""
    known = []
    path = os.path.join(root, KNOWN_FILE)
    if not os.path.exists(path):
        return known
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            layer, _, modules = line.partition(":")
            known.append((layer.strip(), set(modules.split()), number))
    return known


def source_files(root, top="src"):
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_EXTENSIONS):
                yield os.path.relpath(os.path.join(folder, name), root)


def includes(root, rel):
    """(line number, bracket, path pieces) of each include of a file."""
    with open(os.path.join(root, rel), encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m is not None:
                yield number, m.group(1), m.group(2).replace("\\", "/").split("/")


def climbing_includes(root):
    faults = []
    for top in ("src", "tests", "bench"):
        for rel in source_files(root, top):
            for number, _, pieces in includes(root, rel):
                if ".." in pieces:
                    faults.append(f'{rel}:{number}: include written with "../": {"/".join(pieces)}')
    return faults


def scan(root):
    """Includes that climb a layer, and the module graph of each layer.

    The graph maps layer -> module -> {included module: (file, line)}."""
    layers, allowed = read_layers(root)
    faults = []
    graph = collections.defaultdict(lambda: collections.defaultdict(dict))
    modules = collections.defaultdict(set)
    for rel in source_files(root):
        parts = rel.split(os.sep)
        layer = parts[1] if len(parts) > 2 else None   # None: src/main.cc
        if layer is not None and layer not in allowed:
            faults.append(f"{rel}:1: folder src/{layer} is not a layer of CMakeLists.txt")
            continue
        module = os.path.splitext(parts[-1])[0]
        if layer is not None:
            modules[layer].add(module)
        for number, bracket, pieces in includes(root, rel):
            target = "/".join(pieces)
            where = f"{rel}:{number}"
            if len(pieces) == 1 and bracket == '"' and layer is not None:
                # A header beside the file: a module of the same layer.
                if os.path.exists(os.path.join(root, "src", layer, target)):
                    pieces = [layer, target]
            if len(pieces) < 2 or pieces[0] not in allowed:
                continue   # a system or library header, or one written with "../"
            to_layer = pieces[0]
            if layer is not None and to_layer not in allowed[layer]:
                faults.append(f"{where}: src/{layer} may not include {target} "
                              f"(it sees {', '.join(l for l in layers if l in allowed[layer])})")
                continue
            if layer is not None and to_layer == layer and len(pieces) == 2:
                to_module = os.path.splitext(pieces[1])[0]
                if to_module != module and to_module not in graph[layer][module]:
                    graph[layer][module][to_module] = where
    for layer in modules:
        for module in modules[layer]:
            graph[layer][module]   # every module is a node
    return faults, graph


def components(graph):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in graph:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(max(1000, 4 * len(graph) + 100))
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def cycle_through(graph, group, start, first):
    """The shortest cycle start -> first -> ... -> start inside `group`."""
    prev = {first: None}
    queue = collections.deque([first])
    while queue:
        v = queue.popleft()
        if v == start:
            break
        for w in sorted(graph[v]):
            if w in group and w not in prev:
                prev[w] = v
                queue.append(w)
    back = []
    v = start
    while v is not None:
        back.append(v)
        v = prev[v]
    return [start] + back[::-1]   # start, first, ..., start


def cycle_faults(graph, known):
    faults, notes, groups = [], [], []
    for layer in sorted(graph):
        for group in components(graph[layer]):
            members = set(group)
            groups.append((layer, members))
            if any(k[0] == layer and members <= k[1] for k in known):
                continue
            # Name a cycle through an include no single known group holds.
            inside = [(u, v) for u in group for v in sorted(graph[layer][u]) if v in members]
            start, first = next((e for e in inside if not any(
                k[0] == layer and set(e) <= k[1] for k in known)), inside[0])
            path = cycle_through(graph[layer], members, start, first)
            faults.append(f"new include cycle in src/{layer}: {' -> '.join(path)} "
                          f"(modules {' '.join(group)})")
            for u, v in zip(path, path[1:]):
                faults.append(f"  {graph[layer][u][v]}: {u} includes {layer}/{v}")
    for layer, modules, number in known:
        now = [m for l, m in groups if l == layer and m & modules]
        if any(not m <= modules for m in now):
            continue   # grown: reported above
        if len(now) != 1 or now[0] != modules:
            left = "; ".join(" ".join(sorted(m)) for m in now) or "none"
            notes.append(f"{KNOWN_FILE}:{number}: known cycle {layer}: {' '.join(sorted(modules))} "
                         f"is smaller now ({left}): the line can be brought up to date")
    return faults, notes


def check(root):
    faults, graph = scan(root)
    more, notes = cycle_faults(graph, read_known(root))
    return faults + climbing_includes(root) + more, notes


def main_check(root):
    faults, notes = check(root)
    for n in notes:
        print(n)
    for f in faults:
        print(f)
    if faults:
        print(f"check_layers: {sum(1 for f in faults if not f.startswith('  '))} fault(s)")
        return 1
    return 0


# --- Self-test ------------------------------------------------------------------------

def self_test(root):
    """Plants each fault in a copy of the tree and expects it to be named."""
    failures, passed = [], []

    def run(tree):
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--root", tree],
                             capture_output=True, text=True)
        return out.returncode, out.stdout + out.stderr

    def fresh():
        tree = tempfile.mkdtemp(prefix="check_layers_", dir=work)
        shutil.copy(os.path.join(root, "CMakeLists.txt"), tree)
        for top in ("src", "tests", "bench"):
            if os.path.isdir(os.path.join(root, top)):
                shutil.copytree(os.path.join(root, top), os.path.join(tree, top),
                                ignore=shutil.ignore_patterns("corpus", "golden", "apps"))
        if os.path.exists(os.path.join(root, KNOWN_FILE)):
            os.makedirs(os.path.join(tree, "tools"))
            shutil.copy(os.path.join(root, KNOWN_FILE), os.path.join(tree, KNOWN_FILE))
        return tree

    def append(tree, rel, text):
        with open(os.path.join(tree, rel), encoding="latin-1") as f:
            count = sum(1 for _ in f)
        with open(os.path.join(tree, rel), "a", encoding="latin-1") as f:
            f.write(text)
        return count + 1   # the line the text starts on

    def expect(name, tree, wants, clean=False):
        code, out = run(tree)
        ok = (code == 0) if clean else (code == 1 and all(w in out for w in wants))
        print(f"{'ok  ' if ok else 'FAIL'} {name}")
        (passed if ok else failures).append(name)
        if not ok:
            print("  exit code", code, "wanted", 0 if clean else 1, "and", wants)
            print("  " + out.replace("\n", "\n  "))

    def first(tree, folder, ext=".cc"):
        names = sorted(n for n in os.listdir(os.path.join(tree, folder)) if n.endswith(ext))
        return os.path.join(folder, names[0])

    work = tempfile.mkdtemp(prefix="check_layers_self_")
    try:
        tree = fresh()
        expect("the tree as it is passes", tree, [], clean=True)

        tree = fresh()
        rel = first(tree, "src/runtime")
        line = append(tree, rel, '#include "shell/app.h"\n')
        expect("an include that climbs a layer", tree, [f"{rel}:{line}:", "shell/app.h"])

        tree = fresh()
        rel = first(tree, "src/base", ".h")
        line = append(tree, rel, "#include <data/dictionary.h>\n")
        expect("a climbing include in angle brackets", tree, [f"{rel}:{line}:"])

        tree = fresh()
        rel = first(tree, "src/screens")
        line = append(tree, rel, '#include "output/devices.h"\n')
        expect("screens including output", tree, [f"{rel}:{line}:"])

        tree = fresh()
        rel = first(tree, "src/data")
        line = append(tree, rel, '#include "../expr/dates.h"\n')
        expect('an include written with "../"', tree, [f"{rel}:{line}:", "../"])

        tree = fresh()
        rel = first(tree, "tests/expr")
        line = append(tree, rel, '#include "../data/data_fixture.h"\n')
        expect('a test including with "../"', tree, [f"{rel}:{line}:"])

        tree = fresh()
        with open(os.path.join(tree, "src", "base", "zz_first.h"), "w") as f:
            f.write('#pragma once\n#include "base/zz_second.h"\n')
        with open(os.path.join(tree, "src", "base", "zz_second.cc"), "w") as f:
            f.write('#include "base/zz_second.h"\n\n#include "base/zz_first.h"\n')
        with open(os.path.join(tree, "src", "base", "zz_second.h"), "w") as f:
            f.write("#pragma once\n")
        expect("a new cycle of two modules", tree,
               ["new include cycle in src/base", "src/base/zz_first.h:2:",
                "src/base/zz_second.cc:3:"])

        known = read_known(root)
        if known:
            tree = fresh()
            layer, modules, _ = known[0]
            member = sorted(modules)[0]
            with open(os.path.join(tree, "src", layer, "zz_joined.h"), "w") as f:
                f.write(f'#pragma once\n#include "{layer}/{member}.h"\n')
            rel = os.path.join("src", layer, member + ".h")
            line = append(tree, rel, f'#include "{layer}/zz_joined.h"\n')
            expect("a module joining a known cycle", tree,
                   [f"new include cycle in src/{layer}", f"{rel}:{line}:"])

        tree = fresh()
        line = append(tree, "src/main.cc", '#include "shell/app.h"\n')
        expect("src/main.cc includes the shell", tree, [], clean=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(passed)} passed, {len(failures)} failed")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    return self_test(root) if args.self_test else main_check(root)


if __name__ == "__main__":
    sys.exit(main())
