#!/usr/bin/env python3
"""Checks that every `#include "<component>/..."` follows the component dependency table.

A component may include itself, the components the table lets it link, and what those link in
turn; never another component's *_internal.h. Exits 1 and lists the offending lines otherwise.
Usage: check_layering.py [source-root] [table]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z0-9]+(?:-[a-z0-9]+)+)/([^"]*)"')


def read_table(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, sep, deps = line.partition(":")
            if not sep:
                sys.exit(f"{path}:{number}: expected 'component: dependencies'")
            table[name.strip()] = deps.split()
    for name, deps in table.items():
        for dep in deps:
            if dep not in table:
                sys.exit(f"{path}: {name} names unknown component {dep}")
    return table


def closure(table):
    """Every component each one may reach; a cycle in the table is an error of its own."""
    reach = {}

    def visit(name, trail):
        if name in trail:
            sys.exit("layering table has a cycle: " + " -> ".join(trail + [name]))
        if name in reach:
            return reach[name]
        found = set()
        for dep in table[name]:
            found.add(dep)
            found |= visit(dep, trail + [name])
        reach[name] = found
        return found

    for name in table:
        visit(name, [])
    return reach


def check(root, table_path):
    table = read_table(table_path)
    reach = closure(table)
    problems = []
    for component in sorted(table):
        folder = os.path.join(root, component)
        if not os.path.isdir(folder):
            continue
        for dirpath, _, files in os.walk(folder):
            for file in sorted(files):
                if not file.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.join(dirpath, file)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target, rest = match.groups()
                        if target not in table:
                            continue
                        where = f"{os.path.relpath(path, root)}:{number}"
                        if target != component and target not in reach[component]:
                            problems.append(f"{where}: {component} must not include {target}/{rest}")
                        elif target != component and rest.endswith("_internal.h"):
                            problems.append(f"{where}: {target}/{rest} is internal to {target}")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    table_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "layering.txt")
    problems = check(root, table_path)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the component layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
