#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Drives GNOME's real RemoteDesktop portal and its dialog, inside a session of gnome.sh
(`gnome.sh run DIR gnome_probe.py ...`).

  gnome_probe.py keys [options] STEP...   a keyboard session of the portal, then STEPs
  gnome_probe.py answer allow|cancel [--timeout S]
                                          answers the portal's "Remote desktop" dialog
  gnome_probe.py dialogs                  prints the top-level windows on the accessibility bus
  gnome_probe.py globals                  prints the Wayland globals a client sees
  gnome_probe.py seat [SECONDS]           prints the seat's capabilities as they change

keys options:
  --mode block|burst|pipe:N   wait for each call's reply / send all at once / keep N in flight
  --answer allow|cancel|none  answer the dialog from a child process (default allow)
  --start-timeout S           give up waiting for Start's answer after S seconds
  --close-request S           send Request.Close on Start's request after S seconds
  --linger S                  after giving up on Start, stay on the bus S seconds more
  --end close|leave|kill      Session.Close at the end / just exit / SIGKILL itself
STEPs:
  t:TEXT   each character as a keysym press and release     k:SYM  press and release SYM
  d:SYM    press SYM                                         u:SYM  release SYM
  c:CODE   evdev key code press and release                  cd:CODE / cu:CODE
  s:SEC    sleep (after the calls sent so far are answered)
  w:SEC    wait until the seat has a keyboard, as a client of the session sees it, then SEC more
SYM is a keysym name (Shift_L) or number (0xe9). Each event is one portal call. What
happens goes to standard output as JSON lines.
"""
import ctypes
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import time

BUS = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
RD = "org.freedesktop.portal.RemoteDesktop"

T0 = time.monotonic()


def out(**kv):
    kv["t"] = round(time.monotonic() - T0, 4)
    kv["wall"] = round(time.time(), 4)
    print(json.dumps(kv), flush=True)


def keysym(name):
    try:
        return int(name, 0)
    except ValueError:
        pass
    xkb = ctypes.CDLL("libxkbcommon.so.0")
    xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
    sym = xkb.xkb_keysym_from_name(name.encode(), 0)
    if not sym:
        raise SystemExit("unknown keysym " + name)
    return sym


def char_keysym(ch):
    cp = ord(ch)
    if ch == "\n":
        return 0xff0d
    if 0x20 <= cp <= 0x7e or 0xa0 <= cp <= 0xff:
        return cp
    return 0x1000000 + cp


def parse_steps(args):
    """Each step becomes ('sym'|'code', value, state) or ('sleep', seconds)."""
    steps = []
    for a in args:
        kind, _, val = a.partition(":")
        if kind == "t":
            for ch in val.encode().decode("unicode_escape") if "\\" in val else val:
                s = char_keysym(ch)
                steps += [("sym", s, 1), ("sym", s, 0)]
        elif kind in ("k", "d", "u"):
            s = keysym(val)
            steps += [("sym", s, 1), ("sym", s, 0)] if kind == "k" else [("sym", s, 1 if kind == "d" else 0)]
        elif kind in ("c", "cd", "cu"):
            c = int(val, 0)
            steps += [("code", c, 1), ("code", c, 0)] if kind == "c" else [("code", c, 1 if kind == "cd" else 0)]
        elif kind == "s":
            steps.append(("sleep", float(val)))
        elif kind == "w":
            steps.append(("seat", float(val or 0)))
        else:
            raise SystemExit("unknown step " + a)
    return steps


def keys(argv):
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    opts = {"mode": "block", "answer": "allow", "start-timeout": "60", "close-request": None, "end": "close",
            "linger": None}
    while argv and argv[0].startswith("--"):
        opts[argv[0][2:]] = argv[1]
        argv = argv[2:]
    steps = parse_steps(argv)

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = bus.get_object(BUS, PATH)
    rd = dbus.Interface(portal, RD)
    props = dbus.Interface(portal, "org.freedesktop.DBus.Properties")
    out(event="portal", version=int(props.Get(RD, "version")),
        devices=int(props.Get(RD, "AvailableDeviceTypes")))
    sender = bus.get_unique_name()[1:].replace(".", "_")
    loop = GLib.MainLoop()
    serial = [0]

    def request(method, *args):
        """Calls a request method and waits for its Response: (code, results) or None."""
        serial[0] += 1
        token = "zent%d_%d" % (os.getpid(), serial[0])
        handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, token)
        got = []

        def on_response(code, results):
            if late:
                out(event="late-response", method=method, code=int(code))
            got.append((int(code), results))
            loop.quit()

        late = []

        match = bus.add_signal_receiver(on_response, "Response", "org.freedesktop.portal.Request",
                                        BUS, handle)
        options = dict(args[-1])
        options["handle_token"] = token
        getattr(rd, method)(*args[:-1], options)
        timers = []
        if method == "Start":
            def give_up():
                timers.remove(giving_up)
                loop.quit()
                return False
            giving_up = GLib.timeout_add(int(float(opts["start-timeout"]) * 1000), give_up)
            timers.append(giving_up)
            if opts["close-request"]:
                def close_request():
                    timers.remove(closing)
                    bus.get_object(BUS, handle).Close(dbus_interface="org.freedesktop.portal.Request")
                    out(event="request-closed", request=handle)
                    return False
                closing = GLib.timeout_add(int(float(opts["close-request"]) * 1000), close_request)
                timers.append(closing)
        if not got:
            loop.run()
        for t in timers:
            GLib.source_remove(t)
        if not got and opts["linger"]:
            # Still on the bus, no longer waiting: does an answer come after all?
            late.append(True)
            GLib.timeout_add(int(float(opts["linger"]) * 1000), lambda: (loop.quit(), False)[1])
            loop.run()
            got.clear()
        match.remove()
        return got[0] if got else None

    code, res = request("CreateSession", {"session_handle_token": "zents%d" % os.getpid()})
    session = str(res["session_handle"])
    out(event="created", code=code, session=session)
    code, res = request("SelectDevices", session, {"types": dbus.UInt32(1)})
    out(event="selected", code=code)
    answerer = None
    if opts["answer"] != "none":
        answerer = subprocess.Popen([sys.executable, os.path.abspath(__file__), "answer", opts["answer"]])
    t_start = time.monotonic()
    got = request("Start", session, "", {})
    if answerer:
        answerer.wait()
    if got is None:
        out(event="start-timeout", after=round(time.monotonic() - t_start, 3))
        return 1
    code, res = got
    out(event="started", code=code, devices=int(res.get("devices", 0)),
        after=round(time.monotonic() - t_start, 3))
    if code != 0:
        return 1

    mode = opts["mode"]
    window = 1 if mode == "block" else 1 << 30 if mode == "burst" else int(mode.split(":")[1])
    inflight = [0]
    errors = []
    sent = [0]

    def done(*_):
        inflight[0] -= 1
        if inflight[0] == 0 or inflight[0] < window:
            loop.quit()

    def failed(e):
        errors.append(str(e))
        done()

    def drain(limit):
        while inflight[0] > limit:
            loop.run()

    # The seat as seen from a connection of our own, opened before any key.
    watcher = SeatWatch() if any(st[0] == "seat" for st in steps) else None
    t_keys = time.monotonic()
    slept = 0.0
    for step in steps:
        if step[0] == "seat":
            drain(0)
            t = time.monotonic()
            has = watcher.wait_keyboard(10)
            waited = time.monotonic() - t
            time.sleep(step[1])
            slept += time.monotonic() - t
            out(event="seat-keyboard", present=has, waited=round(waited, 4))
            continue
        if step[0] == "sleep":
            drain(0)
            t = time.monotonic()
            time.sleep(step[1])
            slept += time.monotonic() - t
            continue
        drain(window - 1)
        kind, value, state = step
        inflight[0] += 1
        sent[0] += 1
        if kind == "sym":
            rd.NotifyKeyboardKeysym(session, {}, dbus.Int32(value), dbus.UInt32(state),
                                    reply_handler=done, error_handler=failed)
        else:
            rd.NotifyKeyboardKeycode(session, {}, dbus.Int32(value), dbus.UInt32(state),
                                     reply_handler=done, error_handler=failed)
    drain(0)
    # The rate of the calls themselves, the sleeps left out.
    elapsed = time.monotonic() - t_keys - slept
    out(event="keys", calls=sent[0], seconds=round(elapsed, 4),
        per_second=round(sent[0] / elapsed, 1) if elapsed > 0 else None, errors=errors[:5])
    if opts["end"] == "close":
        bus.get_object(BUS, session).Close(dbus_interface="org.freedesktop.portal.Session")
        out(event="session-closed")
    elif opts["end"] == "kill":
        out(event="killing")
        os.kill(os.getpid(), signal.SIGKILL)
    return 0


def accessible_windows():
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for win in app:
            if win is not None:
                yield app, win


def find(node, pred, depth=0):
    """The first node under NODE for which PRED holds; nodes that fail to answer are skipped."""
    if node is None or depth > 30:
        return None
    try:
        if pred(node):
            return node
        children = list(node)
    except Exception:
        return None
    for child in children:
        hit = find(child, pred, depth + 1)
        if hit is not None:
            return hit
    return None


def named(role, label):
    # GTK 4 names a button by its mnemonic and its label: "_Share Share".
    def pred(n):
        return n.getRole() == role and label in n.name.split()
    return pred


def dialog_open(win):
    """Whether WIN is still a showing window on the accessibility bus."""
    import pyatspi
    try:
        return win.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def answer(argv):
    import pyatspi
    choice = argv[0]
    timeout = float(argv[2]) if len(argv) > 2 and argv[1] == "--timeout" else 30
    deadline = time.monotonic() + timeout

    def state(node, which):
        try:
            return node.getState().contains(which)
        except Exception:
            return False

    # A dialog that has just mapped may not act on a click yet, and under load a click
    # can come to nothing: it counts as answered only once the dialog is gone.
    while time.monotonic() < deadline:
        for app, win in accessible_windows():
            if win.name != "Remote desktop":
                continue
            names = {"app": app.name, "window": win.name}  # not to be asked once it is gone
            if choice == "allow":
                switch = find(win, lambda n: n.getRole() == pyatspi.ROLE_CHECK_BOX
                              and n.name == "Allow remote interaction")
                if switch is None:
                    break
                if not state(switch, pyatspi.STATE_CHECKED):
                    switch.queryAction().doAction(0)
                    if not wait_for(lambda: state(switch, pyatspi.STATE_CHECKED), deadline):
                        break
                    # The switch's state reaches the portal asynchronously.
                    time.sleep(0.2)
                button = find(win, named(pyatspi.ROLE_PUSH_BUTTON, "Share"))
            else:
                button = find(win, named(pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
            if button is None or not state(button, pyatspi.STATE_SENSITIVE):
                break
            try:
                button.queryAction().doAction(0)
            except Exception:
                pass
            if wait_for(lambda: not dialog_open(win), min(deadline, time.monotonic() + 2)):
                out(event="answered", choice=choice, **names)
                return 0
            out(event="click-ignored", choice=choice)
            break
        time.sleep(0.1)
    out(event="no-dialog", after=timeout)
    return 1


def wait_for(done, deadline):
    while not done():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def dialogs(_argv):
    for app, win in accessible_windows():
        out(event="window", app=app.name, window=win.name,
            role=win.getRoleName(), showing=win.getState().contains(__import__("pyatspi").STATE_SHOWING))
    return 0


class Wayland:
    """Just enough of a Wayland client, written out, to list globals and watch the seat."""

    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buf = b""
        self.next_id = 1

    def new_id(self):
        self.next_id += 1
        return self.next_id

    def send(self, obj, op, payload):
        self.sock.sendall(struct.pack("<IHH", obj, op, 8 + len(payload)) + payload)

    @staticmethod
    def string(text):
        raw = text.encode() + b"\0"
        return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)

    def events(self, timeout=None):
        """Yields (object, opcode, body) until TIMEOUT seconds pass with nothing to read."""
        self.sock.settimeout(timeout)
        while True:
            while len(self.buf) >= 8:
                obj, op, size = struct.unpack("<IHH", self.buf[:8])
                if len(self.buf) < size:
                    break
                body, self.buf = self.buf[8:size], self.buf[size:]
                yield obj, op, body
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return
            if not data:
                return
            self.buf += data


def registry_globals(wl):
    registry, done = wl.new_id(), wl.new_id()
    wl.send(1, 1, struct.pack("<I", registry))
    wl.send(1, 0, struct.pack("<I", done))
    found = []
    for obj, op, body in wl.events():
        if obj == registry and op == 0:
            name, n = struct.unpack("<II", body[:8])
            iface = body[8:8 + n - 1].decode()
            ver = struct.unpack("<I", body[8 + (n + 3) // 4 * 4:][:4])[0]
            found.append((name, iface, ver))
        if obj == done:
            return registry, found
    return registry, found


def wayland_globals(_argv):
    _, found = registry_globals(Wayland())
    for _, iface, ver in found:
        print(iface, ver)
    return 0


class SeatWatch:
    def __init__(self):
        self.wl = Wayland()
        registry, found = registry_globals(self.wl)
        name = next(n for n, iface, _ in found if iface == "wl_seat")
        self.seat = self.wl.new_id()
        self.wl.send(registry, 0, struct.pack("<I", name) + self.wl.string("wl_seat")
                     + struct.pack("<II", 1, self.seat))
        self.caps = 0

    def wait_keyboard(self, timeout):
        deadline = time.monotonic() + timeout
        while not self.caps & 2 and time.monotonic() < deadline:
            for obj, op, body in self.wl.events(timeout=max(0.001, deadline - time.monotonic())):
                if obj == self.seat and op == 0:
                    self.caps = struct.unpack("<I", body[:4])[0]
                    if self.caps & 2:
                        break
        return bool(self.caps & 2)


def seat(argv):
    """Prints the seat's capabilities as they change (1 pointer, 2 keyboard), for SECONDS."""
    seconds = float(argv[0]) if argv else 10
    wl = Wayland()
    registry, found = registry_globals(wl)
    name = next(n for n, iface, _ in found if iface == "wl_seat")
    seat_id = wl.new_id()
    wl.send(registry, 0, struct.pack("<I", name) + wl.string("wl_seat") + struct.pack("<II", 1, seat_id))
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for obj, op, body in wl.events(timeout=max(0.01, deadline - time.monotonic())):
            if obj == seat_id and op == 0:
                out(event="seat", capabilities=struct.unpack("<I", body[:4])[0])
            if time.monotonic() >= deadline:
                break
    return 0


COMMANDS = {"keys": keys, "answer": answer, "dialogs": dialogs, "globals": wayland_globals, "seat": seat}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(COMMANDS[sys.argv[1]](sys.argv[2:]))
