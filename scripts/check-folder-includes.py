#!/usr/bin/env python3
"""Fails when source folders include each other.

Usage: check-folder-includes.py ROOT [FOLDER...]   (default folders: quarn plugin tools tests bench)
       check-folder-includes.py --self-test

Every #include of a C++ file below the folders is resolved the way the build resolves it (beside the
including file, then from the repository root, tests/ and plugin/compat/); an include of another folder
of the repository is an edge from the including file's folder to the included file's. A folder tells
its thread and its layer, so the edges must run one way: two folders that include each other, directly
or round a longer loop, are reported with the includes that close the loop, and the exit code is 1.
Includes of files outside the repository (the framework, the system) are not looked at.
"""

import os
import re
import sys
import tempfile

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c", ".mm")
INCLUDE_ROOTS = ("", "tests", "plugin/compat")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def folder_edges(root, folders):
    """{(from folder, to folder): ["file:line include", ...]} for every include that crosses folders."""
    edges = {}
    for top in folders:
        for directory, subdirectories, files in os.walk(os.path.join(root, top)):
            subdirectories.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, directory, match.group(1))
                        if target is None:
                            continue
                        here = os.path.relpath(directory, root)
                        there = os.path.relpath(os.path.dirname(target), root)
                        if here != there:
                            place = "%s:%d %s" % (os.path.relpath(path, root), number, match.group(1))
                            edges.setdefault((here, there), []).append(place)
    return edges


def resolve(root, directory, included):
    for base in [directory] + [os.path.join(root, r) for r in INCLUDE_ROOTS]:
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(candidate):
            return candidate
    return None


def loops(edges):
    """The groups of folders that reach each other (strongly connected, more than one folder), each
    with the edges inside it, in a stable order."""
    graph = {}
    for here, there in edges:
        graph.setdefault(here, set()).add(there)
        graph.setdefault(there, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for next_node in sorted(graph[node]):
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return [(group, sorted(e for e in edges if e[0] in group and e[1] in group)) for group in sorted(groups)]


def report(edges):
    found = loops(edges)
    for group, inside in found:
        print("these folders include each other: " + ", ".join(group))
        for here, there in inside:
            print("  %s -> %s" % (here, there))
            for place in edges[(here, there)]:
                print("    " + place)
    return found


def self_test():
    """A tree with a two-way pair and a loop of three, and one without, each checked."""
    files = {
        "pair/a/A.h": '#include "pair/b/B.h"\n',
        "pair/b/B.h": '#include "../a/A.h"\n#include <vector>\n',
        "ring/x/X.h": '#include "ring/y/Y.h"\n',
        "ring/y/Y.h": '#include "ring/z/Z.h"\n',
        "ring/z/Z.h": '#include "ring/x/X.h"\n',
        "clean/top/Top.cpp": '#include "clean/low/Low.h"\n#include "Top.h"\n',
        "clean/top/Top.h": "",
        "clean/low/Low.h": '#include "missing/Elsewhere.h"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        found = [group for group, _ in loops(folder_edges(root, ["pair", "ring", "clean"]))]
        expected = [["pair/a", "pair/b"], ["ring/x", "ring/y", "ring/z"]]
        if found != expected:
            print("self-test failed: found %r, expected %r" % (found, expected))
            return 1
    print("self-test passed")
    return 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if not arguments or arguments[0].startswith("-"):
        print("usage: check-folder-includes.py ROOT [FOLDER...] | --self-test", file=sys.stderr)
        return 2
    root, folders = arguments[0], arguments[1:] or ["quarn", "plugin", "tools", "tests", "bench"]
    missing = [f for f in folders if not os.path.isdir(os.path.join(root, f))]
    if missing:
        print("no such folder below %s: %s" % (root, ", ".join(missing)), file=sys.stderr)
        return 2
    edges = folder_edges(root, folders)
    if report(edges):
        return 1
    print("no two folders include each other (%d folder-to-folder includes in %s)" % (len(edges), ", ".join(folders)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
