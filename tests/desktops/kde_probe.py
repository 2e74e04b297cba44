#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Types through the desktop's RemoteDesktop portal, for measuring a real desktop.

    kde_probe.py [OPTIONS] type TEXT         TEXT as key symbols, one press and release each
    kde_probe.py [OPTIONS] keysyms SYM...    key symbols (hex 0x5a, decimal, or a name: Shift_L)
    kde_probe.py [OPTIONS] keycodes CODE...  evdev key codes (30 is the key of 'a')
    kde_probe.py version                     the portal's version property
    kde_probe.py record FILE                 a recording target: the terminal's bytes go to
                                             FILE, each with its CLOCK_MONOTONIC time to FILE.t
    kde_probe.py activate PID                KWin makes the window of PID the active one

A symbol item may be SYM (press and release), +SYM (press only) or -SYM (release only).
One JSON line on standard output tells what happened: the portal's version, the devices
granted, how long the session took to start, how many notifications failed and how fast
they went. Exit status 0, 1 when the portal refused or a notification failed.
"""
import argparse
import json
import os
import signal
import sys
import time

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
RD = "org.freedesktop.portal.RemoteDesktop"
KEYBOARD = 1

NAMES = {
    "Shift_L": 0xFFE1, "Shift_R": 0xFFE2, "Control_L": 0xFFE3, "Alt_L": 0xFFE9,
    "Return": 0xFF0D, "Tab": 0xFF09, "BackSpace": 0xFF08, "Escape": 0xFF1B,
}
# Where the US layout keeps each shifted symbol: what 'lower' sends under Shift.
SHIFTED = dict(zip('~!@#$%^&*()_+{}|:"<>?', "`1234567890-=[]\\;',./"))


def keysym_of(ch):
    cp = ord(ch)
    if ch == "\n":
        return 0xFF0D
    if ch == "\t":
        return 0xFF09
    if 0x20 <= cp <= 0x7E or 0xA0 <= cp <= 0xFF:
        return cp
    return 0x01000000 | cp


def needs_shift(ch):
    return ch.isascii() and (ch.isupper() or ch in SHIFTED)


def text_events(text, shift):
    """(keysym, down) pairs; shift: none sends the symbol alone, explicit wraps it in
    Shift_L, lower wraps the unshifted symbol of the same key in Shift_L."""
    out = []
    for ch in text:
        sym = keysym_of(ch)
        if shift != "none" and needs_shift(ch):
            if shift == "lower":
                sym = ord(ch.lower()) if ch.isalpha() else ord(SHIFTED[ch])
            out += [(0xFFE1, 1), (sym, 1), (sym, 0), (0xFFE1, 0)]
        else:
            out += [(sym, 1), (sym, 0)]
    return out


def item_events(items, parse):
    out = []
    for it in items:
        if it[0] in "+-":
            out.append((parse(it[1:]), 1 if it[0] == "+" else 0))
        else:
            v = parse(it)
            out += [(v, 1), (v, 0)]
    return out


def parse_sym(s):
    return NAMES[s] if s in NAMES else int(s, 0)


class Portal:
    def __init__(self):
        import dbus
        from dbus.mainloop.glib import DBusGMainLoop
        from gi.repository import GLib

        self.dbus, self.GLib = dbus, GLib
        DBusGMainLoop(set_as_default=True)
        self.bus = dbus.SessionBus()
        self.obj = self.bus.get_object(PORTAL, PATH)
        self.rd = dbus.Interface(self.obj, RD)
        self.loop = GLib.MainLoop()
        self.n = 0
        self.session = None

    def version(self):
        return int(self.obj.Get(RD, "version", dbus_interface="org.freedesktop.DBus.Properties"))

    def token(self):
        self.n += 1
        return "zprobe%d_%d" % (os.getpid(), self.n)

    def request(self, method, *args, timeout=120):
        """Calls a method that answers through a Request object; returns (response, results)."""
        tok = self.token()
        sender = self.bus.get_unique_name()[1:].replace(".", "_")
        path = "%s/request/%s/%s" % (PATH, sender, tok)
        got = {}

        def on_response(response, results):
            got["r"] = (int(response), results)
            self.loop.quit()

        match = self.bus.add_signal_receiver(on_response, "Response", "org.freedesktop.portal.Request",
                                             PORTAL, path)
        opts = dict(args[-1])
        opts["handle_token"] = tok
        getattr(self.rd, method)(*args[:-1], self.dbus.Dictionary(opts, signature="sv"))
        tid = self.GLib.timeout_add_seconds(timeout, self.loop.quit)
        if "r" not in got:
            self.loop.run()
        self.GLib.source_remove(tid)
        match.remove()
        if "r" not in got:
            raise RuntimeError("%s: no answer in %d s" % (method, timeout))
        return got["r"]

    def open(self):
        d = self.dbus
        r, res = self.request("CreateSession", {"session_handle_token": d.String(self.token())})
        if r != 0:
            raise RuntimeError("CreateSession answered %d" % r)
        self.session = d.ObjectPath(res["session_handle"])
        r, _ = self.request("SelectDevices", self.session, {"types": d.UInt32(KEYBOARD)})
        if r != 0:
            raise RuntimeError("SelectDevices answered %d" % r)
        r, res = self.request("Start", self.session, "", {})
        if r != 0:
            raise RuntimeError("Start answered %d (refused or cancelled)" % r)
        return int(res.get("devices", 0))

    def close(self):
        self.bus.call_blocking(PORTAL, self.session, "org.freedesktop.portal.Session", "Close", "", [])

    def notify(self, events, method, depth):
        """Sends the events; depth 1 waits for each reply, 0 sends all before any reply."""
        d = self.dbus
        empty = d.Dictionary({}, signature="sv")
        errors = []
        if depth == 1:
            for value, down in events:
                try:
                    getattr(self.rd, method)(self.session, empty, d.Int32(value), d.UInt32(down))
                except d.DBusException as e:
                    errors.append(str(e))
            return errors
        state = {"out": 0, "i": 0}
        limit = depth or len(events)

        def done(*_):
            state["out"] -= 1
            pump()

        def fail(e):
            errors.append(str(e))
            done()

        def pump():
            while state["out"] < limit and state["i"] < len(events):
                value, down = events[state["i"]]
                state["i"] += 1
                state["out"] += 1
                getattr(self.rd, method)(self.session, empty, d.Int32(value), d.UInt32(down),
                                         reply_handler=done, error_handler=fail)
            if state["out"] == 0 and state["i"] == len(events):
                self.loop.quit()

        pump()
        if state["out"]:
            self.loop.run()
        return errors


def record(path):
    """A terminal that hands on every byte at once, unechoed, and notes when it came."""
    import termios

    fd = sys.stdin.fileno()
    if os.isatty(fd):
        attr = termios.tcgetattr(fd)
        attr[3] &= ~(termios.ICANON | termios.ECHO | termios.ISIG)
        attr[6][termios.VMIN], attr[6][termios.VTIME] = 1, 0
        termios.tcsetattr(fd, termios.TCSANOW, attr)
    with open(path, "ab", buffering=0) as raw, open(path + ".t", "a", buffering=1) as times:
        while True:
            b = os.read(fd, 4096)
            if not b:
                return 0
            now = time.monotonic()
            raw.write(b)
            times.write("%.6f %s\n" % (now, b.hex()))


def activate(pid):
    """A KWin script makes the window of pid active; KWin prints to its own stderr."""
    import dbus
    import tempfile

    js = ("for (const c of workspace.clientList()) if (c.pid == %d) { workspace.activeClient = c; "
          "print('zprobe activated ' + c.caption + ' ' + c.windowId); }" % pid)
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
        f.write(js)
    bus = dbus.SessionBus()
    name = "zprobe%d" % os.getpid()

    def call(method, sig, args):
        return bus.call_blocking("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", method, sig, args)

    # loadScript is overloaded (s and ss): the signature has to be given.
    call("loadScript", "ss", [f.name, name])
    call("start", "", [])
    time.sleep(0.2)
    call("unloadScript", "s", [name])
    os.unlink(f.name)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mode", default="block",
                    help="block (wait for each reply), burst (send all, then wait), pipe:N (N in flight)")
    ap.add_argument("--shift", choices=["none", "explicit", "lower"], default="none")
    ap.add_argument("--after-start", type=float, default=0, help="seconds to wait between Start and the keys")
    ap.add_argument("--pause", type=float, default=0, help="seconds between notifications (block mode)")
    ap.add_argument("--warmup", help="a key symbol tapped before the keys")
    ap.add_argument("--end", choices=["close", "exit", "kill"], default="close",
                    help="close the session, leave without closing it, or die by SIGKILL")
    ap.add_argument("what", choices=["type", "keysyms", "keycodes", "version", "record", "activate"])
    ap.add_argument("args", nargs="*")
    a = ap.parse_args()

    if a.what == "record":
        return record(a.args[0])
    if a.what == "activate":
        return activate(int(a.args[0]))

    p = Portal()
    out = {"version": p.version()}
    if a.what == "version":
        print(json.dumps(out))
        return 0

    method = "NotifyKeyboardKeycode" if a.what == "keycodes" else "NotifyKeyboardKeysym"
    if a.what == "type":
        events = text_events(" ".join(a.args), a.shift)
    else:
        events = item_events(a.args, parse_sym if a.what == "keysyms" else lambda s: int(s, 0))
    depth = {"block": 1, "burst": 0}[a.mode] if a.mode in ("block", "burst") else int(a.mode.split(":")[1])

    t0 = time.monotonic()
    try:
        out["devices"] = p.open()
    except Exception as e:  # noqa: BLE001 - the portal's refusal is the answer
        out["error"] = str(e)
        print(json.dumps(out))
        return 1
    t1 = time.monotonic()
    out["start_s"] = round(t1 - t0, 4)
    out["started_at"] = round(t1, 6)
    if a.after_start:
        time.sleep(a.after_start)
    if a.warmup:
        p.notify([(parse_sym(a.warmup), 1), (parse_sym(a.warmup), 0)], "NotifyKeyboardKeysym", 1)
    t2 = time.monotonic()
    errors = []
    if a.pause and depth == 1:
        for ev in events:
            errors += p.notify([ev], method, 1)
            time.sleep(a.pause)
    else:
        errors = p.notify(events, method, depth)
    t3 = time.monotonic()
    out.update(events=len(events), errors=len(errors), first_error=errors[0] if errors else None,
               sent_at=round(t2, 6), seconds=round(t3 - t2, 4),
               keys_per_s=round(len(events) / 2 / (t3 - t2), 1) if t3 > t2 else None)
    print(json.dumps(out), flush=True)
    if a.end == "kill":
        os.kill(os.getpid(), signal.SIGKILL)
    if a.end == "close":
        p.close()
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
