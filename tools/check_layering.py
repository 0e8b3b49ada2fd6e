#!/usr/bin/env python3
"""Checks that every `#include "<component>/..."` follows the component dependency table.

A component may include itself, the components the table lets it link, and what those link in
turn; never another component's *_internal.h. Rows named "<component>/<module>" order the modules
of one component the same way: a module listed there may include only the modules its row
reaches (tests, test helpers, benchmarks and tools are not held to it), and once a component has
such rows every module folder of it needs one.

Two row forms serve a component whose modules are not all ordered yet or hold state for a lower
module:
  <component>/*state.h: <module>  the modules' state headers (state.h, *_state.h) belong to
                                  <module>'s layer wherever they sit: <module> holds a feature's
                                  state by value through them, so they include only what it
                                  reaches
  <component>/{a,b,c}: ...        a group of modules that may still include each other; the
                                  group is one node of the order
Besides the rows, the includes themselves must form no cycle: neither between modules (a state
header counts as its layer, a group as one node) nor between files.
Exits 1 and lists the offending lines otherwise.
Usage: check_layering.py [source-root] [table]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z0-9]+(?:-[a-z0-9]+)+)/([^"]*)"')
STATE_ROW = "*state.h"
MODULE_EXEMPT_DIRS = {"testing", "bench", "tools", "testdata", "resources"}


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


def is_state_header(file):
    return file == "state.h" or file.endswith("_state.h")


class ModuleRows:
    """The module rows of one table: which node of the order each file of a component is."""

    def __init__(self, modules):
        self.state_owner = {}
        for name in list(modules):
            component, _, module = name.partition("/")
            if module == STATE_ROW:
                owner = modules.pop(name)
                if len(owner) != 1 or owner[0] not in modules:
                    sys.exit(f"{name} must name the one module its state headers belong to")
                self.state_owner[component] = owner[0]
        self.reach = closure(modules) if modules else {}
        self.components = {name.split("/", 1)[0] for name in modules}
        self.node_of_module = {}
        for name in modules:
            component, _, module = name.partition("/")
            if module.startswith("{") and module.endswith("}"):
                for member in module[1:-1].split(","):
                    self.node_of_module[f"{component}/{member.strip()}"] = name
            else:
                self.node_of_module[name] = name

    def node(self, component, module, file):
        """The row that holds `component/module/.../file`, None for a file no row orders."""
        if component not in self.components or module in MODULE_EXEMPT_DIRS:
            return None
        if is_state_header(file) and component in self.state_owner:
            return self.state_owner[component]
        return self.node_of_module.get(f"{component}/{module}", f"{component}/{module}")

    def problem(self, source, source_what, target, target_module):
        """The complaint about an include from node `source` (`source_what` for the message) of
        node `target`, if any."""
        if source is None or target is None or source == target:
            return None
        if source not in self.reach or target not in self.reach:
            return None  # a module without a row is reported once, not at every include
        if target not in self.reach[source]:
            component = source.split("/", 1)[0]
            return f"{source_what} of {component} must not include {target_module}/"
        return None


def strongly_connected(graph):
    """The cycles of `graph` (node -> set of nodes) as lists of at least two nodes."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    for start in sorted(graph):
        if start in index:
            continue
        # Iterative Tarjan: the include graph of a component can be deeper than the recursion limit.
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1:
                    found.append(sorted(members))
    return found


def cycle_path(graph, members):
    """The shortest cycle through the first member, for the message."""
    inside = set(members)
    start = members[0]
    came_from = {}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for child in sorted(graph.get(node, ())):
                if child == start:
                    back = [node]
                    while back[-1] != start:
                        back.append(came_from[back[-1]])
                    return back[::-1] + [start]
                if child in inside and child not in came_from:
                    came_from[child] = node
                    following.append(child)
        frontier = following
    return [start, start]


def check(root, table_path):
    full = read_table(table_path)
    table = {name: deps for name, deps in full.items() if "/" not in name}
    rows = ModuleRows({name: deps for name, deps in full.items() if "/" in name})
    reach = closure(table)
    problems = []
    module_graph = {}
    file_graph = {}
    unlisted = set()
    for component in sorted(table):
        folder = os.path.join(root, component)
        if not os.path.isdir(folder):
            continue
        for dirpath, dirs, files in os.walk(folder):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.join(dirpath, file)
                parts = os.path.relpath(path, folder).split(os.sep)
                held = len(parts) > 1 and not file.endswith("_test.cpp")
                source_node = rows.node(component, parts[0], file) if held else None
                source_file = f"{component}/{'/'.join(parts)}"
                if source_node and source_node not in rows.reach:
                    unlisted.add(source_node)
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
                            file_graph.setdefault(source_file, set()).add(f"{target}/{rest}")
                            pieces = rest.split("/")
                            target_node = (rows.node(component, pieces[0], pieces[-1])
                                           if len(pieces) > 1 else None)
                            what = (f"state header {file}"
                                    if source_node == rows.state_owner.get(component)
                                    and is_state_header(file) else f"module {parts[0]}")
                            complaint = rows.problem(source_node, what, target_node, pieces[0])
                            if complaint:
                                problems.append(f"{where}: {complaint}")
                            if source_node and target_node and source_node != target_node:
                                module_graph.setdefault(source_node, {}).setdefault(
                                    target_node, where)
                        elif target not in reach[component]:
                            problems.append(f"{where}: {component} must not include {target}/{rest}")
                        elif rest.endswith("_internal.h"):
                            problems.append(f"{where}: {target}/{rest} is internal to {target}")
    problems += [f"{node} has no row in the layering table" for node in sorted(unlisted)]
    graph = {node: set(targets) for node, targets in module_graph.items()}
    for members in strongly_connected(graph):
        trail = cycle_path(graph, members)
        steps = "; ".join(f"{a} -> {b} at {module_graph[a][b]}" for a, b in zip(trail, trail[1:]))
        problems.append("modules include each other in a cycle: " + steps)
    for members in strongly_connected(file_graph):
        problems.append("files include each other in a cycle: "
                        + " -> ".join(cycle_path(file_graph, members)))
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    table_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "layering.txt")
    problems = check(root, table_path)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
