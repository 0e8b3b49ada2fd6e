#!/usr/bin/env python3
"""Writes testdata/keytrans.tsv: every key-table row's notation, and a list of special keys,
each beside what Vim's keytrans() writes for the same keys. The key tests compare the engine's
notation writer with it. Needs Vim 9."""
import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
source = open(os.path.join(root, "key", "vim_key_table.cpp"), encoding="utf-8").read()
block = source[source.index("constexpr VimKeyEntry rows[]"):source.index("static_assert")]
notations = []
for match in re.finditer(r'^\s*\w+\("((?:[^"\\]|\\.)*)"', block, re.M):
    notations.append(match.group(1).encode().decode("unicode_escape"))
special = ["<S-Tab>", "<F1>", "<F12>", "<F35>", "<C-Space>", "<C-@>", "<Del>", "<C-S-a>",
           "<S-Up>", "<C-Home>", "<C-End>", "<S-Left>", "<C-Right>", "<PageUp>", "<Insert>",
           "<C-^>", "<C-]>", "<C-_>", "<S-F3>", "<C-F4>", "<Nul>", "<NL>",
           "<Bar>", "<Bslash>", "<lt>", "<Space>", "<C-x>", "<S-Home>", "<S-End>", "<S-BS>"]
if len(notations) != 282:
    sys.exit(f"gen_keytrans: read {len(notations)} rows, expected 282")
keys = notations + special
with tempfile.TemporaryDirectory() as tmp:
    listing = os.path.join(tmp, "keys.txt")
    with open(listing, "w", encoding="utf-8") as f:
        f.write("\n".join(keys) + "\n")
    out = os.path.join(tmp, "out.txt")
    script = os.path.join(tmp, "run.vim")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"""let out = []
for s in readfile('{listing}')
  let raw = eval('"' . substitute(escape(s, '"\\\\'), '<', '\\\\<', 'g') . '"')
  call add(out, s . "\\t" . keytrans(raw))
endfor
call writefile(out, '{out}')
qa!
""")
    subprocess.run(["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "--not-a-term", "-es",
                    "-S", script], stdin=subprocess.DEVNULL, check=False, timeout=60)
    lines = open(out, encoding="utf-8").read().splitlines()
if len(lines) != len(keys):
    sys.exit("gen_keytrans: Vim wrote {} lines for {} keys".format(len(lines), len(keys)))
with open(os.path.join(root, "testdata", "keytrans.tsv"), "w", encoding="utf-8") as f:
    f.write("# notation\tVim's keytrans() of the same keys (tools/gen_keytrans.py)\n")
    f.write("\n".join(lines) + "\n")
