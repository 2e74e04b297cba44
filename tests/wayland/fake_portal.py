#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A stand-in for the desktop's RemoteDesktop portal on a private session bus, for the
tests of our side of the exchange. It behaves as the real ones were seen to: key calls
that overlap are taken in any order (each waits a moment of its own, as on the portal's
threads); a key symbol is typed on a US layout at the level the held Shift gives, not
its own ("Z" alone types "z"); a symbol the layout lacks is dropped with a success
reply; a session's keyboard comes up at its first key, and the keys of the SETTLE_MS
that takes are lost; a session name can be
used once; a request can be closed. It writes every call to LOG, one JSON object a
line, the typed text to LOG.typed and the keys still down to LOG.down.

    fake_portal.py LOG ANSWER VERSION
ANSWER: allow, deny (every Start is refused), deny-once, silent-once (the first Start
is answered only after LATE_S, long after the caller gave up)."""
import json
import random
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.RemoteDesktop"
SETTLE_MS = 100
LATE_S = 1.5

log_path, answer, version = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(7)

SHIFT = {0xFFE1, 0xFFE2}
CONTROL = {0xFFE3, 0xFFE4}
ROWS = [("`1234567890-=", "~!@#$%^&*()_+"), ("qwertyuiop[]\\", "QWERTYUIOP{}|"),
        ("asdfghjkl;'", 'ASDFGHJKL:"'), ("zxcvbnm,./", "ZXCVBNM<>?")]
KEYS = {}  # keysym: (plain, shifted), as the key that carries it types
for plain_row, shifted_row in ROWS:
    for plain_char, shifted_char in zip(plain_row, shifted_row):
        KEYS[ord(plain_char)] = KEYS[ord(shifted_char)] = (plain_char, shifted_char)
KEYS[ord(" ")] = (" ", " ")
KEYS.update({0xFF0D: ("\n", "\n"), 0xFF09: ("\t", "\t"), 0xFF1B: ("\x1b", "\x1b")})
MODIFIERS = SHIFT | CONTROL | {0xFFE9, 0xFFEA, 0xFE03}


def plain(v):
    if isinstance(v, dict):
        return {str(k): plain(x) for k, x in v.items()}
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    if isinstance(v, (dbus.String, dbus.ObjectPath)):
        return str(v)
    if isinstance(v, (int, dbus.Int32, dbus.UInt32)):
        return int(v)
    return v


def record(method, *args):
    with open(log_path, "a") as f:
        f.write(json.dumps({"call": method, "args": plain(list(args))}) + "\n")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path
        self.closed = False

    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method("org.freedesktop.portal.Request")
    def Close(self):
        record("Request.Close", self.path)
        self.closed = True


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path, self.portal = path, portal
        self.started_at = None
        self.keyboard_at = None  # when its keyboard came up, at its first key

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        record("Session.Close", self.path)
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.requests = []
        self.sessions = {}
        self.used_names = set()
        self.starts = 0
        self.down = set()
        self.keep_state()

    def keep_state(self):
        with open(log_path + ".down", "w") as f:
            f.write(" ".join("%#x" % k for k in sorted(self.down)))

    def type(self, text):
        with open(log_path + ".typed", "a") as f:
            f.write(text)

    def answer(self, sender, options, code, results, after_ms=20):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), options["handle_token"])
        request = Request(self.bus, path)
        self.requests.append(request)
        GLib.timeout_add(after_ms, lambda: request.Response(dbus.UInt32(code), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        record("CreateSession", options)
        path = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options["session_handle_token"])
        if path in self.used_names:
            return self.answer(sender, options, 2, dbus.Dictionary({}, signature="sv"))
        self.used_names.add(path)
        self.sessions[path] = Session(self.bus, path, self)
        return self.answer(sender, options, 0, {"session_handle": dbus.String(path)})

    @dbus.service.method(IFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender):
        record("SelectDevices", session, options)
        return self.answer(sender, options, 0, dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(IFACE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender):
        record("Start", session, parent, options)
        self.starts += 1
        refused = answer == "deny" or (answer == "deny-once" and self.starts == 1)
        if refused:
            return self.answer(sender, options, 1, dbus.Dictionary({}, signature="sv"))
        results = {"devices": dbus.UInt32(1)}
        if version >= 2:
            results["restore_token"] = dbus.String("token-from-the-portal")
        late = answer == "silent-once" and self.starts == 1
        if str(session) in self.sessions:
            GLib.timeout_add(int(LATE_S * 1000) if late else 20, self.started, str(session))
        return self.answer(sender, options, 0, results, int(LATE_S * 1000) if late else 20)

    def started(self, session):
        if session in self.sessions:
            self.sessions[session].started_at = GLib.get_monotonic_time()
        return False

    def apply(self, session, keysym, state):
        s = self.sessions.get(session)
        if not s or s.started_at is None:
            raise dbus.exceptions.DBusException("no such session", name="org.freedesktop.DBus.Error.AccessDenied")
        now = GLib.get_monotonic_time()
        if s.keyboard_at is None:
            s.keyboard_at = now + SETTLE_MS * 1000
        if now < s.keyboard_at:
            return  # the keyboard is not there yet
        if state:
            self.down.add(keysym)
        else:
            self.down.discard(keysym)
        self.keep_state()
        if not state or keysym in MODIFIERS or keysym not in KEYS:
            return
        plain_char, shifted_char = KEYS[keysym]
        char = shifted_char if self.down & SHIFT else plain_char
        self.type("<C-%s>" % char if self.down & CONTROL else char)

    @dbus.service.method(IFACE, in_signature="oa{sv}iu", async_callbacks=("reply", "error"))
    def NotifyKeyboardKeysym(self, session, options, keysym, state, reply, error):
        record("NotifyKeyboardKeysym", session, int(keysym), int(state))

        def handle():
            try:
                self.apply(str(session), int(keysym), int(state))
                reply()
            except dbus.exceptions.DBusException as e:
                error(e)
            return False

        GLib.timeout_add(rng.randint(0, 2), handle)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if name == "version":
            return dbus.UInt32(version)
        if name == "AvailableDeviceTypes":
            return dbus.UInt32(7)
        raise dbus.exceptions.DBusException("no property " + name)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = Portal(bus)
name = dbus.service.BusName(BUS, bus)
print("ready", flush=True)
GLib.MainLoop().run()
