#!/usr/bin/env python3
"""Compares the matches of quorv-search-files with rg's over the files rg lists under a folder.

usage: compare_with_rg.py TOOL FOLDER

For each query the (path, line, start char, end char) sets must be equal once rg's byte
columns are turned into char columns. Files rg treats as binary (a NUL anywhere), files that
are not UTF-8 and files with a lone carriage return (rg breaks lines only at line feeds) are
left out of the comparison and counted.
"""
import json
import subprocess
import sys
import tempfile

QUERIES = [
    # (name, pattern, rg flags, tool flags)
    ("case-sensitive literal", "size_t", ["-F", "-s"], []),
    ("case-insensitive literal without k or s", "uint32_t", ["-F", "-i"], ["-i"]),
    ("case-insensitive literal with k", "lock", ["-F", "-i"], ["-i"]),
    ("linear-time regex", r"#define\s+\w+_MAX\b", ["-s"], ["-e"]),
    ("backtracking look-behind", r"(?<=struct )timespec", ["-s", "-P"], ["-e"]),
]


def excluded(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return "unreadable"
    if b"\0" in data:
        return "binary"
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return "not UTF-8"
    if b"\r" in data.replace(b"\r\n", b""):
        return "lone CR"
    return None


def rg_matches(folder, pattern, flags):
    out = subprocess.run(["rg", "--json", "--hidden", "--no-require-git", *flags, "--", pattern,
                          folder], capture_output=True, check=False).stdout
    found = set()
    for raw in out.splitlines():
        record = json.loads(raw)
        if record["type"] != "match":
            continue
        data = record["data"]
        path = data["path"]["text"]
        line = data["lines"].get("text", "").encode("utf-8")
        for sub in data["submatches"]:
            start = len(line[:sub["start"]].decode("utf-8", "replace"))
            end = len(line[:sub["end"]].decode("utf-8", "replace"))
            found.add((path, data["line_number"] - 1, start, end))
    return found


def tool_matches(tool, file_list, pattern, flags):
    out = subprocess.run([tool, "--ranges", *flags, "--files-from", file_list, "--", pattern],
                         capture_output=True, check=False).stdout
    found = set()
    for raw in out.decode("utf-8", "surrogateescape").splitlines():
        path, line, start, end = raw.rsplit("\t", 3)
        found.add((path, int(line), int(start), int(end)))
    return found


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    files = subprocess.run(["rg", "--files", "--hidden", "--no-require-git", folder],
                           capture_output=True, check=True, text=True).stdout.split("\n")
    files = sorted(f for f in files if f)
    skipped = {}
    for path in files:
        reason = excluded(path)
        if reason:
            skipped[path] = reason
    with tempfile.NamedTemporaryFile("w", suffix=".list") as listing:
        listing.write("\n".join(files) + "\n")
        listing.flush()
        failed = False
        for name, pattern, rg_flags, tool_flags in QUERIES:
            theirs = {m for m in rg_matches(folder, pattern, rg_flags) if m[0] not in skipped}
            ours = {m for m in tool_matches(tool, listing.name, pattern, tool_flags)
                    if m[0] not in skipped}
            status = "same" if theirs == ours else "DIFFERENT"
            print(f"{name}: {len(ours)} matches, {status}")
            if theirs != ours:
                failed = True
                for m in sorted(theirs - ours)[:10]:
                    print("  only rg:   ", m)
                for m in sorted(ours - theirs)[:10]:
                    print("  only ours: ", m)
    reasons = {}
    for reason in skipped.values():
        reasons[reason] = reasons.get(reason, 0) + 1
    print(f"{len(files)} files, left out: {reasons}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
