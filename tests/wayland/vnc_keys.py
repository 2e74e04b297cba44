#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""vnc_keys.py SOCKET TEXT [HOLD_MS]: types TEXT (printable ASCII, {Escape} for that key) as
the seat's own keyboard would, through the session's VNC server on its UNIX socket (it
presses keys on its virtual keyboard), so that a test has a key of "the real keyboard" to
press. Each key is held HOLD_MS milliseconds (none by default), as a hand holds it."""
import re
import socket
import struct
import sys
import time


def recv_exact(s, n):
    data = b""
    while len(data) < n:
        part = s.recv(n - len(data))
        if not part:
            raise SystemExit("vnc_keys: the server hung up")
        data += part
    return data


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit("usage: vnc_keys.py SOCKET TEXT [HOLD_MS]")
    hold = int(sys.argv[3]) / 1000 if len(sys.argv) == 4 else 0
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(5)
    try:
        s.connect(sys.argv[1])
    except OSError as e:
        raise SystemExit(f"vnc_keys: no VNC server at {sys.argv[1]}: {e.strerror}")
    recv_exact(s, 12)
    s.sendall(b"RFB 003.008\n")
    count = recv_exact(s, 1)[0]
    if count == 0:
        raise SystemExit("vnc_keys: the server refused the connection")
    if 1 not in recv_exact(s, count):
        raise SystemExit("vnc_keys: the server wants a password")
    s.sendall(b"\x01")
    if struct.unpack(">I", recv_exact(s, 4))[0] != 0:
        raise SystemExit("vnc_keys: the server refused the connection")
    s.sendall(b"\x01")  # shared
    recv_exact(s, 20)
    recv_exact(s, struct.unpack(">I", recv_exact(s, 4))[0])
    shift = 0xFFE1
    named = {"Escape": 0xFF1B}
    for name, ch in re.findall(r"\{(\w+)\}|(.)", sys.argv[2]):
        if name and name not in named:
            raise SystemExit("vnc_keys: no key named " + name)
        sym = named[name] if name else ord(ch)
        shifted = ch.isupper() or ch in '~!@#$%^&*()_+{}|:"<>?'
        keys = [shift, sym] if shifted else [sym]
        for k in keys:
            s.sendall(struct.pack(">BBHI", 4, 1, 0, k))
        time.sleep(hold)
        for k in reversed(keys):
            s.sendall(struct.pack(">BBHI", 4, 0, 0, k))
        time.sleep(0.02)
    time.sleep(0.2)
    s.close()


main()
