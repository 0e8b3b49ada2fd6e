#!/usr/bin/env python3
"""Runs the golden cases through Vim and writes what Vim ends with as JSONL.

Each case is {text, line, col, keys[]}: the text (lines joined with line feeds), the 1-based
cursor line and character column, and the key chunks in key notation. Every chunk is fed with
feedkeys(..., 'tx') and undo is broken between chunks, so that "u" undoes one chunk as it does
for a user. Vim records the text, the cursor (line, charcol) and mode(1).

Usage: gen_goldens.py CASES.json OUT.jsonl   (or --check to fail when OUT would change)
"""
import json
import os
import subprocess
import sys
import tempfile

SETTINGS = "set tabstop=8 shiftwidth=8 noexpandtab nowrap nrformats=bin,octal,hex scrolloff=0"

VIM_SCRIPT = r"""
let s:cases = json_decode(join(readfile('{cases}'), "\n"))
let s:out = []
for s:case in s:cases
  silent %delete _
  " Nothing carries over from the case before: no character to repeat with ";".
  call setcharsearch({{'char': "\x01", 'forward': 1, 'until': 0}})
  call setline(1, split(s:case.text, "\n", 1))
  call setcursorcharpos(s:case.line, s:case.col)
  for s:k in s:case.keys
    execute 'let s:raw = "' . substitute(escape(s:k, '\"'), '<', '\\<', 'g') . '"'
    call feedkeys(s:raw, 'tx')
    let &undolevels = &undolevels
  endfor
  let s:pos = getcursorcharpos()
  call add(s:out, json_encode({{'text': join(getline(1, '$'), "\n"), 'line': s:pos[1],
        \ 'col': s:pos[2], 'mode': mode(1)}}))
endfor
call writefile(s:out, '{out}')
qall!
"""


def run_vim(cases):
    with tempfile.TemporaryDirectory() as tmp:
        cases_path = os.path.join(tmp, "cases.json")
        out_path = os.path.join(tmp, "out.jsonl")
        script_path = os.path.join(tmp, "run.vim")
        with open(cases_path, "w") as f:
            json.dump(cases, f)
        with open(script_path, "w") as f:
            f.write(VIM_SCRIPT.format(cases=cases_path, out=out_path))
        subprocess.run(["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "--not-a-term",
                        "--cmd", "set lines=24 columns=80", "--cmd", SETTINGS,
                        "-S", script_path], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out_path) as f:
            results = [json.loads(line) for line in f]
    if len(results) != len(cases):
        sys.exit("vim wrote %d results for %d cases" % (len(results), len(cases)))
    return results


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    check = "--check" in sys.argv[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    with open(args[0]) as f:
        cases = json.load(f)
    lines = []
    for case, result in zip(cases, run_vim(cases)):
        lines.append(json.dumps({"case": case, "vim": result}, ensure_ascii=False))
    text = "\n".join(lines) + "\n"
    if check:
        with open(args[1]) as f:
            if f.read() != text:
                sys.exit("goldens drifted from Vim: " + args[1])
        return
    with open(args[1], "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
