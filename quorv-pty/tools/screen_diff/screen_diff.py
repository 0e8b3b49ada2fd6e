#!/usr/bin/env python3
"""Differential screens: the emulator against tmux on one corpus of byte streams.

Usage:
  screen_diff.py check  REPLAY CASE_DIR   compare the emulator with the committed tmux screens
  screen_diff.py record REPLAY CASE_DIR   run tmux on every case and write its screens
  screen_diff.py live   REPLAY CASE_DIR   run tmux now and compare, writing nothing

CASE_DIR holds cases.txt (one case a line: "name cols rows [resize COLSxROWS]"), each case's
stream <name>.bin, tmux's screen <name>.tmux (capture-pane -p -e -J after a cursor line), and
allow.txt, the triaged differences: "name kind line  reason" with kind text, style or cursor
and line a logical line number or "*". A difference that is not allowed fails the check, and
so does an allowed one that no longer happens, so the list stays true.
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile
import time

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_sgr(params, style):
    """Applies one SGR parameter text to a style dict (fg, bg, ul colour, attribute set)."""
    groups = params.split(";") if params else ["0"]
    i = 0
    while i < len(groups):
        parts = [int(x) if x else 0 for x in groups[i].split(":")]
        v = parts[0]
        if v == 0:
            style.clear()
        elif v in (1, 2, 3, 5, 7, 8, 9):
            style[f"a{v}"] = True
        elif v == 4:
            kind = parts[1] if len(parts) > 1 else 1
            if kind == 0:
                style.pop("ul", None)
            else:
                style["ul"] = kind if kind < 6 else 1
        elif v == 21:
            style["ul"] = 2
        elif v == 22:
            style.pop("a1", None)
            style.pop("a2", None)
        elif v in (23, 25, 27, 28, 29):
            style.pop(f"a{v - 20}", None)
        elif v == 24:
            style.pop("ul", None)
        elif 30 <= v <= 37:
            style["fg"] = ("p", v - 30)
        elif 90 <= v <= 97:
            style["fg"] = ("p", v - 82)
        elif 40 <= v <= 47:
            style["bg"] = ("p", v - 40)
        elif 100 <= v <= 107:
            style["bg"] = ("p", v - 92)
        elif v in (39, 49, 59):
            style.pop({39: "fg", 49: "bg", 59: "uc"}[v], None)
        elif v in (38, 48, 58):
            key = {38: "fg", 48: "bg", 58: "uc"}[v]
            if len(parts) > 1:
                if parts[1] == 5 and len(parts) >= 3:
                    style[key] = ("p", parts[2])
                elif parts[1] == 2 and len(parts) >= 5:
                    style[key] = ("rgb",) + tuple(parts[-3:])
            elif i + 1 < len(groups):
                kind = int(groups[i + 1] or 0)
                if kind == 5 and i + 2 < len(groups):
                    style[key] = ("p", int(groups[i + 2] or 0))
                    i += 2
                elif kind == 2 and i + 4 < len(groups):
                    style[key] = ("rgb",) + tuple(int(x or 0) for x in groups[i + 2:i + 5])
                    i += 4
                else:
                    i += 1
        i += 1
    # 256-colour indexes below 16 are the same palette entries as the 3x/9x forms.
    return style


def style_key(style):
    return tuple(sorted(style.items()))


def parse_line(line, style=None):
    """A captured line as [(char, style key)], trailing blanks dropped (tmux leaves erased
    cells out of its capture whatever their colour). `style` carries over from the line
    before: tmux's capture writes only the changes."""
    cells = []
    style = {} if style is None else style
    pos = 0
    for m in SGR.finditer(line):
        for ch in line[pos:m.start()]:
            cells.append((ch, style_key(style)))
        parse_sgr(m.group(1), style)
        pos = m.end()
    for ch in line[pos:]:
        cells.append((ch, style_key(style)))
    while cells and cells[-1][0] == " ":
        cells.pop()
    return cells


def parse_screen(text, joined):
    """(cursor, [logical line cells]) of a screen dump. `joined` lines are already logical
    (tmux -J); otherwise rows marked "+" are joined with the next."""
    lines = text.split("\n")
    # The cursor line comes first, or after the history lines.
    at = next(i for i, l in enumerate(lines) if l.startswith("cursor "))
    cursor = lines.pop(at).split()[1]
    lines.insert(0, "")
    out = []
    if joined:
        style = {}
        out = [parse_line(l, style) for l in lines[1:]]
    else:
        pending = ""
        for row in lines[1:]:
            if not row:
                continue
            pending += row[1:]
            if row[0] == "|":
                out.append(parse_line(pending))
                pending = ""
        if pending:
            out.append(parse_line(pending))
    while out and not out[-1]:
        out.pop()
    return cursor, out


def describe(style):
    return ",".join(f"{k}={v}" for k, v in style) or "default"


def compare(name, ours_text, theirs_text, text_only):
    """Differences as (kind, line, detail)."""
    our_cursor, ours = parse_screen(ours_text, joined=False)
    their_cursor, theirs = parse_screen(theirs_text, joined=True)
    diffs = []
    if our_cursor != their_cursor and not text_only:
        diffs.append(("cursor", "*", f"ours {our_cursor} tmux {their_cursor}"))
    our_texts = ["".join(c for c, _ in line) for line in ours]
    their_texts = ["".join(c for c, _ in line) for line in theirs]
    # Lines are aligned first, so that one line that wraps differently is one difference
    # rather than a shift of everything below it.
    matcher = difflib.SequenceMatcher(a=our_texts, b=their_texts, autojunk=False)
    for op, a1, a2, b1, b2 in matcher.get_opcodes():
        if op == "equal":
            if text_only:
                continue
            for n, m in zip(range(a1, a2), range(b1, b2)):
                for col, ((ca, sa), (_, sb)) in enumerate(zip(ours[n], theirs[m])):
                    if sa != sb:
                        diffs.append(("style", str(n), f"char {col} {ca!r}: ours {describe(sa)} "
                                                       f"tmux {describe(sb)}"))
                        break
            continue
        detail = "\n".join([f"ours {t!r}" for t in our_texts[a1:a2]] +
                           [f"      tmux {t!r}" for t in their_texts[b1:b2]])
        diffs.append(("text", str(a1), detail))
    return diffs


def read_cases(case_dir):
    cases = []
    with open(os.path.join(case_dir, "cases.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            resize = None
            if len(line) >= 5 and line[3] == "resize":
                c, r = line[4].split("x")
                resize = (int(c), int(r))
            cases.append((line[0], int(line[1]), int(line[2]), resize))
    return cases


def read_allowed(case_dir):
    allowed = {}
    path = os.path.join(case_dir, "allow.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                fields = line.split(None, 3)
                if len(fields) >= 3 and not line.startswith("#"):
                    allowed[(fields[0], fields[1], fields[2])] = False
    return allowed


def run_ours(replay, case_dir, name, cols, rows, resize):
    command = [replay, str(cols), str(rows), os.path.join(case_dir, name + ".bin")]
    if resize:
        # After a resize the plain text of history and screen together is compared: where
        # the view settles is a choice each emulator makes on its own.
        command += ["--resize", f"{resize[0]}x{resize[1]}", "--history"]
    return subprocess.run(command, check=True, capture_output=True).stdout.decode("utf-8")


def run_tmux(case_dir, name, cols, rows, resize):
    stream = os.path.abspath(os.path.join(case_dir, name + ".bin"))
    with tempfile.TemporaryDirectory() as tmp:
        socket = os.path.join(tmp, "socket")
        conf = os.path.join(tmp, "tmux.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write("set -g status off\nset -g history-limit 1000\n")
        tmux = ["tmux", "-S", socket, "-f", conf]
        # Output post-processing off (a bare LF stays a LF) and no echo of tmux's own replies.
        shell = f"stty -opost -echo; cat '{stream}'; {' '.join(tmux)} wait-for -S fed; exec sleep 600"
        subprocess.run(tmux + ["new-session", "-d", "-s", "s", "-x", str(cols), "-y", str(rows),
                               shell], check=True)
        try:
            subprocess.run(tmux + ["wait-for", "fed"], check=True, timeout=60)
            if resize:
                subprocess.run(tmux + ["resize-window", "-t", "s", "-x", str(resize[0]), "-y",
                                       str(resize[1])], check=True)
            # The pane's output is parsed asynchronously: wait until the screen settles.
            previous = None
            for _ in range(50):
                time.sleep(0.1)
                history = ["-S", "-"] if resize else []
                screen = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-J", "-t", "s"] +
                                        history, check=True, capture_output=True).stdout
                cursor = subprocess.run(tmux + ["display", "-p", "-t", "s",
                                                "#{cursor_x},#{cursor_y}"],
                                        check=True, capture_output=True).stdout
                current = b"cursor " + cursor + screen
                if current == previous:
                    break
                previous = current
            return current.decode("utf-8", errors="replace").rstrip("\n") + "\n"
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("check", "record", "live"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, replay, case_dir = sys.argv[1:]
    allowed = read_allowed(case_dir)
    failures = 0
    total = 0
    for name, cols, rows, resize in read_cases(case_dir):
        expected_path = os.path.join(case_dir, name + ".tmux")
        if mode == "check":
            with open(expected_path, encoding="utf-8") as f:
                theirs = f.read()
        else:
            theirs = run_tmux(case_dir, name, cols, rows, resize)
            if mode == "record":
                with open(expected_path, "w", encoding="utf-8") as f:
                    f.write(theirs)
        ours = run_ours(replay, case_dir, name, cols, rows, resize)
        for kind, line, detail in compare(name, ours, theirs, text_only=resize is not None):
            total += 1
            for key in ((name, kind, line), (name, kind, "*")):
                if key in allowed:
                    allowed[key] = True
                    break
            else:
                failures += 1
                print(f"{name}: {kind} line {line}: {detail}")
    for (name, kind, line), used in sorted(allowed.items()):
        if not used:
            failures += 1
            print(f"{name}: allowed {kind} line {line} no longer differs; drop it from allow.txt")
    print(f"screen_diff: {failures} unexplained difference(s), {total} found in all")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
