#!/usr/bin/env python3
"""Checks that every `#include "<component>/..."` follows the component dependency table.

A component may include itself, the components the table lets it link, and what those link in
turn; never another component's *_internal.h. Rows named "<component>/<module>" order the modules
of one component the same way: a module listed there may include only the modules its row
reaches (tests, test helpers, benchmarks and tools are not held to it). Exits 1 and lists the
offending lines otherwise.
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


MODULE_EXEMPT_DIRS = {"testing", "bench", "tools", "testdata"}


def module_problem(component, path, root, target_module, reach):
    """The complaint about an include of `component/target_module/...` from `path`, if any."""
    parts = os.path.relpath(path, os.path.join(root, component)).split(os.sep)
    if len(parts) < 2 or parts[0] in MODULE_EXEMPT_DIRS or parts[-1].endswith("_test.cpp"):
        return None
    module = f"{component}/{parts[0]}"
    target = f"{component}/{target_module}"
    if module not in reach or target == module or target not in reach:
        return None
    if target not in reach[module]:
        return f"module {parts[0]} of {component} must not include {target_module}/"
    return None


def check(root, table_path):
    full = read_table(table_path)
    table = {name: deps for name, deps in full.items() if "/" not in name}
    modules = {name: deps for name, deps in full.items() if "/" in name}
    reach = closure(table)
    module_reach = closure(modules) if modules else {}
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
                        if target == component:
                            complaint = module_problem(component, path, root,
                                                       rest.split("/", 1)[0], module_reach)
                            if complaint:
                                problems.append(f"{where}: {complaint}")
                        elif target not in reach[component]:
                            problems.append(f"{where}: {component} must not include {target}/{rest}")
                        elif rest.endswith("_internal.h"):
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
