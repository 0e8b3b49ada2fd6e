#!/usr/bin/env python3
"""Writes the terminal feed payloads: printable ASCII lines of 20-119 characters, and SGR-heavy
output with a colour per word.

Usage: gen_payloads.py DIR [ascii_mb] [sgr_mb]   (default 100 and 20)
Writes DIR/ascii.txt and DIR/sgr.txt; the same seed always gives the same bytes.
"""
import os
import random
import sys


def ascii_lines(rng, size):
    chars = bytes(range(0x20, 0x7F))
    out = bytearray()
    while len(out) < size:
        n = rng.randint(20, 119)
        out += bytes(rng.choice(chars) for _ in range(n)) + b"\r\n"
    return bytes(out[:size])


def sgr_words(rng, size):
    words = [b"alpha", b"beta", b"gamma", b"delta", b"error", b"warning", b"ok", b"main.cpp",
             b"0x7fff", b"return", b"void", b"std::string", b"[INFO]", b"42", b"done"]
    out = bytearray()
    column = 0
    while len(out) < size:
        word = rng.choice(words)
        colour = rng.randrange(8)
        if rng.random() < 0.3:
            sgr = b"\x1b[1;3%dm" % colour
        elif rng.random() < 0.5:
            sgr = b"\x1b[38;5;%dm" % rng.randrange(256)
        else:
            sgr = b"\x1b[3%d;4%dm" % (colour, rng.randrange(8))
        out += sgr + word + b"\x1b[0m "
        column += len(word) + 1
        if column > 100:
            out += b"\r\n"
            column = 0
    return bytes(out[:size])


def main():
    folder = sys.argv[1]
    ascii_mb = float(sys.argv[2]) if len(sys.argv) > 2 else 100
    sgr_mb = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20)
    # Build one 1 MB block and repeat it: generating 100 MB byte by byte in Python is slow,
    # and repetition does not help an emulator (nothing is cached between lines).
    for name, make, mb in (("ascii.txt", ascii_lines, ascii_mb), ("sgr.txt", sgr_words, sgr_mb)):
        block = make(rng, 1 << 20)
        total = int(mb * (1 << 20))
        with open(os.path.join(folder, name), "wb") as f:
            written = 0
            while written < total:
                piece = block[:total - written]
                f.write(piece)
                written += len(piece)


if __name__ == "__main__":
    main()
