#!/usr/bin/env python3
"""Random motion streams through Vim and through the engine (quorv-vim-run), compared.

Draws cases of motion keys over a few fixed texts, runs them all in one Vim, then each through
the engine. A mismatch is shrunk by dropping key chunks while it still differs, and printed.

Usage: vim_differential.py RUNNER [COUNT] [SEED]
"""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_goldens import run_vim  # noqa: E402

TEXTS = [
    "int main(void) {\n    if (a[1] > (b + c)) {\n\treturn foo_bar(x, \"(\");\n    }\n\n\n"
    "    return 0; // done.\n}",
    "First one.  Second one here\nwith more.\n\nNext para, words and-dashes.\n  Indented line\n\n"
    "Last line",
    "漢字テキスト abc\nçà et là\n\tx\ty\nend",
    "a\n{\nb (c (d) e) f\n}\n\n{\nx\n}\nend",
]
KEYS = ["h", "j", "k", "l", "w", "W", "b", "B", "e", "E", "ge", "gE", "0", "^", "$", "g_", "+",
        "-", "<CR>", "_", "G", "gg", "%", "(", ")", "{", "}", "[[", "]]", "[]", "][", "[(", "])",
        "[{", "]}", "H", "L", "M", "fa", "fe", "t(", "F(", "T ", ";", ",", "|", "<BS>",
        "<Space>", "gj", "gk", "g0", "g^"]


def draw(rng):
    chunks = []
    for _ in range(rng.randint(1, 8)):
        key = rng.choice(KEYS)
        if rng.random() < 0.25 and key not in ("0",):
            key = str(rng.randint(1, 5)) + key
        chunks.append(key)
    text = rng.choice(TEXTS)
    lines = text.split("\n")
    line = rng.randint(1, len(lines))
    col = rng.randint(1, max(1, len(lines[line - 1])))
    return {"text": text, "line": line, "col": col, "keys": chunks}


def engine(runner, case):
    lines = case["text"].split("\n")
    before = "\n".join(lines[: case["line"] - 1])
    # Move to the start position first: the line with G, then the column with "|" would count
    # display cells, so step right by characters from the line start instead.
    keys = "%dG0" % case["line"] + ("%dl" % (case["col"] - 1) if case["col"] > 1 else "")
    del before
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(case["text"] + "\n")
        path = f.name
    try:
        out = subprocess.run([runner, "--cursor", path, keys + "".join(case["keys"])],
                             capture_output=True, text=True).stdout
    finally:
        os.unlink(path)
    body, _, cursor = out.rstrip("\n").rpartition("\n")
    _, line, col = cursor.split()
    return {"text": body, "line": int(line), "col": int(col)}


def differs(runner, case, result):
    got = engine(runner, case)
    return (got["text"], got["line"], got["col"]) != (result["text"], result["line"], result["col"])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    runner = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    cases = [draw(rng) for _ in range(count)]
    results = run_vim(cases)
    failures = 0
    for case, result in zip(cases, results):
        if not differs(runner, case, result):
            continue
        failures += 1
        # Shrink: drop chunks while the two still disagree.
        shrunk = True
        while shrunk and len(case["keys"]) > 1:
            shrunk = False
            for i in range(len(case["keys"])):
                smaller = dict(case, keys=case["keys"][:i] + case["keys"][i + 1:])
                if differs(runner, smaller, run_vim([smaller])[0]):
                    case = smaller
                    shrunk = True
                    break
        vim = run_vim([case])[0]
        print("MISMATCH", case, "vim:", (vim["line"], vim["col"]), "engine:",
              (engine(runner, case)["line"], engine(runner, case)["col"]))
    print("%d of %d cases differ" % (failures, count))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
