#!/usr/bin/env python3
"""Checks that every message id the code passes to the localisation calls exists in the
message bundles of both languages.

Usage: check_messages.py <source root> [<resources folder>]
The resources folder defaults to <source root>/quorv-i18n/resources; it holds one folder per
locale with the .ftl files.

A call is one of CALLS below; every argument of such a call that is a plain string literal
shaped like a message id (lower-case words joined by hyphens, starting with an area prefix) is
checked. Tests, test helpers, benchmarks and test data are skipped, and so are comments.
"""

import os
import re
import sys

CALLS = (
    "Failure::message",
    "get_localized_message",
    "init_localized_message_slot",
    "format_localized_message",
    "format_localized_message_current",
)
PREFIXES = (
    "common", "app", "net", "close", "cmd", "shell", "window", "editor", "hex", "workspace",
    "batch", "writing", "history", "git", "terminal", "preview", "latex", "settings", "theme",
    "keymap", "config", "format", "menu", "lsp",
)
LOCALES = ("en-US", "zh-CN")
SKIPPED_DIRS = {"build", "testdata", "testing", "bench", "resources", "node_modules"}
SOURCE_SUFFIXES = (".cpp", ".h")

ID_SHAPE = re.compile(r"^(%s)(-[a-z0-9]+)+$" % "|".join(PREFIXES))
MESSAGE_LINE = re.compile(r"^([a-zA-Z][a-zA-Z0-9_-]*)[ ]*=", re.M)
CALL_START = re.compile(r"(?<![\w:])(%s)\s*\(" % "|".join(re.escape(c) for c in CALLS))


def load_ids(resources):
    ids = {}
    for locale in LOCALES:
        found = set()
        folder = os.path.join(resources, locale)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith(".ftl"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    found.update(MESSAGE_LINE.findall(f.read()))
        ids[locale] = found
    return ids


def blank_comments(text):
    """Replaces comments by spaces (keeping line breaks) so that positions stay valid."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            out.append(text[i:end + 1])
            i = end + 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def call_arguments(text, start):
    """The top-level arguments of the call whose "(" is at start, as (offset, text) pairs."""
    depth = 0
    args = []
    arg_start = start + 1
    i = start
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            i += 1
            while i < n and text[i] != c and text[i] != "\n":
                i += 2 if text[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append((arg_start, text[arg_start:i]))
                return args
        elif c == "," and depth == 1:
            args.append((arg_start, text[arg_start:i]))
            arg_start = i + 1
        i += 1
    return args


def literal_ids(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_comments(f.read())
    for match in CALL_START.finditer(text):
        for offset, arg in call_arguments(text, match.end() - 1):
            literal = re.fullmatch(r'\s*"([^"\\]*)"\s*', arg)
            if literal and ID_SHAPE.match(literal.group(1)):
                line = text.count("\n", 0, offset + len(arg) - len(arg.lstrip())) + 1
                yield line, literal.group(1)


def source_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES) and not name.endswith("_test.cpp"):
                yield os.path.join(folder, name)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    resources = argv[2] if len(argv) == 3 else os.path.join(root, "quorv-i18n", "resources")
    ids = load_ids(resources)
    problems = 0
    checked = 0
    for path in source_files(root):
        for line, message_id in literal_ids(path):
            checked += 1
            missing = [locale for locale in LOCALES if message_id not in ids[locale]]
            if missing:
                problems += 1
                print("%s:%d: message id %s is missing from %s"
                      % (os.path.relpath(path, root), line, message_id, " and ".join(missing)))
    if problems:
        print("check_messages: %d missing message id(s) of %d checked" % (problems, checked))
        return 1
    print("check_messages: %d message id(s) found in both languages" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
