#!/usr/bin/env python3
"""A scripted language server for the client's tests.

It answers initialize with the capabilities given, reports every message it receives as a
window/logMessage ("got METHOD ..."), and misbehaves on request: see the options below.
"""
import argparse
import json
import os
import random
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--caps", default='{"hoverProvider":true,"textDocumentSync":2}')
parser.add_argument("--encoding", default=None, help="positionEncoding to pick")
parser.add_argument("--init", default="answer", choices=["answer", "never", "error"])
parser.add_argument("--raw-after-init", default=None,
                    help="bytes (Python escapes) written instead of the initialize answer")
parser.add_argument("--big-after-init", action="store_true",
                    help="send a body of 64 MiB + 1 byte after the initialize answer")
parser.add_argument("--hover-delay", type=float, default=0.0)
parser.add_argument("--hover-jitter", type=float, default=0.0,
                    help="answer hovers after a random delay of up to this many seconds")
parser.add_argument("--ignore-exit", action="store_true")
parser.add_argument("--fork-child", default=None, help="file that gets a forked child's pid")
parser.add_argument("--stderr-bytes", type=int, default=0)
parser.add_argument("--fds", default=None, help="file that gets this process's open fds")
args = parser.parse_args()

out = sys.stdout.buffer
inp = sys.stdin.buffer


def send_raw(data):
    out.write(data)
    out.flush()


def send(message):
    body = json.dumps(message, separators=(",", ":")).encode()
    send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)


def log(text):
    send({"jsonrpc": "2.0", "method": "window/logMessage", "params": {"type": 4, "message": text}})


def read_message():
    length = None
    while True:
        line = inp.readline()
        if not line:
            return None
        if line == b"\r\n":
            break
        name, _, value = line.decode().partition(":")
        if name.lower() == "content-length":
            length = int(value.strip())
    body = inp.read(length)
    if len(body) < length:
        return None
    return json.loads(body)


if args.fds:
    with open(args.fds, "w") as f:
        f.write(" ".join(sorted(os.listdir("/proc/self/fd"), key=int)))

if args.stderr_bytes:
    block = bytes(range(32, 127)) * (args.stderr_bytes // 95 + 1)
    sys.stderr.buffer.write(block[: args.stderr_bytes])
    sys.stderr.buffer.flush()

if args.fork_child:
    pid = os.fork()
    if pid == 0:
        os.execvp("sleep", ["sleep", "300"])
    with open(args.fork_child, "w") as f:
        f.write(str(pid))

shutting_down = False
while True:
    message = read_message()
    if message is None:
        break
    method = message.get("method")
    msg_id = message.get("id")
    if method == "initialize":
        if args.init == "never":
            continue
        if args.init == "error":
            send({"jsonrpc": "2.0", "id": msg_id,
                  "error": {"code": -32603, "message": "initialize refused"}})
            continue
        if args.raw_after_init is not None:
            send_raw(args.raw_after_init.encode().decode("unicode_escape").encode("latin-1"))
            os.close(1)
            continue
        caps = json.loads(args.caps)
        if args.encoding:
            caps["positionEncoding"] = args.encoding
        send({"jsonrpc": "2.0", "id": msg_id, "result": {"capabilities": caps}})
        log("initialize processId=%s" % json.dumps(message["params"]["processId"]))
        if args.big_after_init:
            size = 64 * 1024 * 1024 + 1
            send_raw(b"Content-Length: %d\r\n\r\n" % size)
            chunk = b" " * (1 << 20)
            for _ in range(64):
                out.write(chunk)
            send_raw(b" ")
            log("after big")
        continue
    if method == "shutdown":
        shutting_down = True
        send({"jsonrpc": "2.0", "id": msg_id, "result": None})
        continue
    if method == "exit":
        if args.ignore_exit:
            continue
        sys.exit(0 if shutting_down else 1)
    if method == "textDocument/didChange":
        params = message["params"]
        log("got didChange %d %s" % (params["textDocument"]["version"],
                                     json.dumps(params["contentChanges"], separators=(",", ":"))))
        continue
    if method == "textDocument/hover":
        if args.hover_delay:
            time.sleep(args.hover_delay)
        if args.hover_jitter:
            time.sleep(random.random() * args.hover_jitter)
        position = message["params"]["position"]
        send({"jsonrpc": "2.0", "id": msg_id,
              "result": {"contents": "hover %d:%d" % (position["line"], position["character"])}})
        continue
    if msg_id is not None and method is not None:
        send({"jsonrpc": "2.0", "id": msg_id, "result": None})
    log("got %s %s" % (method, json.dumps(message.get("params"), separators=(",", ":"))))
