#!/usr/bin/python3
"""Feeds a payload file into pyte at 120x40 in 4 KiB chunks and prints MB/s.

Usage: peer_feed.py FILE [megabytes]   (run with Debian's own python3, which has pyte)
"""
import sys
import time

import pyte


def main():
    data = open(sys.argv[1], "rb").read()
    if len(sys.argv) > 2:
        data = data[:int(float(sys.argv[2]) * (1 << 20))]
    screen = pyte.HistoryScreen(120, 40, history=10000)
    stream = pyte.ByteStream(screen)
    start = time.perf_counter()
    for pos in range(0, len(data), 4096):
        stream.feed(data[pos:pos + 4096])
    seconds = time.perf_counter() - start
    print(f"pyte {len(data) / (1 << 20) / seconds:.2f} MB/s ({len(data) >> 20} MB)")


if __name__ == "__main__":
    main()
