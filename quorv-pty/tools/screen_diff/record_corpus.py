#!/usr/bin/env python3
"""Records the program part of the screen corpus with `script`.

Usage: record_corpus.py CASE_DIR [name...]
Each program runs in a pseudo-terminal of 80x24 with TERM=xterm-256color; keys are typed with
pauses, and the program is killed before it cleans up its screen where the recording should
end inside it. The typescript's header and trailer lines are cut off. Recordings depend on the
machine (file lists, process lists, program versions), so they are made once and committed;
only tmux's screens are made from them again (screen_diff.py record).
"""
import os
import subprocess
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPO = os.path.dirname(SOURCE)
SAMPLE = os.path.join(SOURCE, "term", "osc.cpp")


def record(path, command, keys, seconds):
    inner = ("stty cols 80 rows 24; export TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8; "
             f"cd '{REPO}'; timeout -s KILL {seconds} {command}")
    raw = path + ".raw"
    process = subprocess.Popen(["script", "-q", "--echo", "never", "-c", inner, raw],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    for delay, key in keys:
        time.sleep(delay)
        process.stdin.write(key.encode())
        process.stdin.flush()
    process.wait()
    with open(raw, "rb") as f:
        data = f.read()
    os.unlink(raw)
    data = data[data.index(b"\n") + 1:]
    end = data.rfind(b"\nScript done")
    if end >= 0:
        data = data[:end]
    with open(path, "wb") as f:
        f.write(data)
    print(f"{os.path.basename(path)}: {len(data)} bytes")


# vttest asks for the device attributes before its menu and before a test; nothing answers in
# a recording, so the answer is typed like a key.
DA_REPLY = "\x1b[?62;22c"


def vttest(menu, pages):
    keys = [(0.5, DA_REPLY), (0.5, f"{menu}\r"), (0.3, DA_REPLY)] + [(0.4, "\r")] * (pages - 1)
    return ("vttest", keys, 2.0 + 0.4 * pages)


PROGRAMS = {
    "rec_ls": ("ls --color=always -F /usr/lib", [], 3),
    "rec_git_log": ("git --no-pager log --color=always --graph --decorate -n 25 "
                    "--format='%C(yellow)%h%Creset %C(cyan)%an%Creset %s'", [], 3),
    "rec_vim": (f"vim -u NONE -N -i NONE -c 'syntax on' '{SAMPLE}'",
                [(0.8, "40G"), (0.3, "/link\r"), (0.3, ":set nu\r"), (0.3, "Vjj")], 3),
    "rec_less": (f"less -R '{SAMPLE}'", [(0.8, " "), (0.3, "/title\r"), (0.3, "n")], 3),
    "rec_man": ("man ls", [(1.5, " "), (0.3, "/color\r")], 4),
    "rec_htop": ("htop -d 100", [(1.5, "")], 2.5),
    "vttest_menu": ("vttest", [(0.5, DA_REPLY)], 1.5),
    "vttest_1_1": vttest(1, 1),
    "vttest_1_2": vttest(1, 2),
    "vttest_1_3": vttest(1, 3),
    "vttest_1_4": vttest(1, 4),
    "vttest_1_5": vttest(1, 5),
    "vttest_2_1": vttest(2, 1),
    "vttest_2_2": vttest(2, 2),
    "vttest_2_3": vttest(2, 3),
    "vttest_2_5": vttest(2, 5),
    "vttest_2_8": vttest(2, 8),
    "vttest_2_11": vttest(2, 11),
    "vttest_3_1": vttest(3, 1),
    "vttest_8_1": vttest(8, 1),
    "vttest_8_2": vttest(8, 2),
    "vttest_8_3": vttest(8, 3),
}


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or list(PROGRAMS)
    for name in names:
        command, keys, seconds = PROGRAMS[name]
        record(os.path.join(folder, name + ".bin"), command, keys, seconds)


if __name__ == "__main__":
    main()
