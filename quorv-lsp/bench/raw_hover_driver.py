#!/usr/bin/env python3
"""The floor for the client's hover latency: a bare driver that writes the same bytes to its
own clangd and times each hover from its request to its answer.

    raw_hover_driver.py ROOT FILE LINE CHARACTER COUNT
Prints one line: the median and the 95th percentile in milliseconds.
"""
import json
import os
import subprocess
import sys
import time

root, path, line, character, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), \
    int(sys.argv[4]), int(sys.argv[5])
server = subprocess.Popen(["clangd", "--log=error", "--background-index=false"], cwd=root,
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, start_new_session=True)


def send(message):
    body = json.dumps(message, separators=(",", ":")).encode()
    server.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    server.stdin.flush()


def receive():
    length = 0
    while True:
        header = server.stdout.readline()
        if header == b"\r\n":
            break
        name, _, value = header.decode().partition(":")
        if name.lower() == "content-length":
            length = int(value)
    return json.loads(server.stdout.read(length))


def wait_for(predicate):
    while True:
        message = receive()
        if message.get("method") in ("workspace/configuration", "window/workDoneProgress/create"):
            send({"jsonrpc": "2.0", "id": message["id"], "result": None})
        if predicate(message):
            return message


uri = "file://" + path
send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
      "params": {"processId": os.getpid(), "rootUri": "file://" + root, "capabilities": {}}})
wait_for(lambda m: m.get("id") == 0)
send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
with open(path) as f:
    text = f.read()
send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
    "uri": uri, "languageId": "cpp", "version": 1, "text": text}}})
wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics")

times = []
for request_id in range(2, 3 + count):
    start = time.perf_counter()
    send({"jsonrpc": "2.0", "id": request_id, "method": "textDocument/hover",
          "params": {"textDocument": {"uri": uri},
                     "position": {"line": line, "character": character}}})
    wait_for(lambda m: m.get("id") == request_id and "method" not in m)
    if request_id > 2:  # the first hover warms the server up
        times.append((time.perf_counter() - start) * 1000)

send({"jsonrpc": "2.0", "id": 1, "method": "shutdown"})
wait_for(lambda m: m.get("id") == 1)
send({"jsonrpc": "2.0", "method": "exit"})
server.wait(timeout=10)
times.sort()
print("%.3f %.3f" % (times[len(times) // 2], times[min(len(times) - 1, int(len(times) * 0.95))]))
