#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A stand-in for the desktop's RemoteDesktop portal on a private session bus, for the
tests of our side of the exchange: it writes every call it gets to LOG, one JSON object
a line, and answers each request the way ANSWER says (allow: the user says yes; deny:
the user says no). Its version is VERSION; from 2 on it hands out a restore token."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.RemoteDesktop"

log_path, answer, version = sys.argv[1], sys.argv[2], int(sys.argv[3])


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
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.requests = []

    def answer(self, sender, options, code, results):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), options["handle_token"])
        request = Request(self.bus, path)
        self.requests.append(request)
        GLib.timeout_add(20, lambda: request.Response(dbus.UInt32(code), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        record("CreateSession", options)
        return self.answer(sender, options, 0,
                           {"session_handle": dbus.String("/org/freedesktop/portal/desktop/session/1/s")})

    @dbus.service.method(IFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender):
        record("SelectDevices", session, options)
        return self.answer(sender, options, 0, dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(IFACE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender):
        record("Start", session, parent, options)
        if answer == "deny":
            return self.answer(sender, options, 1, dbus.Dictionary({}, signature="sv"))
        results = {"devices": dbus.UInt32(1)}
        if version >= 2:
            results["restore_token"] = dbus.String("token-from-the-portal")
        return self.answer(sender, options, 0, results)

    @dbus.service.method(IFACE, in_signature="oa{sv}iu")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        record("NotifyKeyboardKeysym", session, int(keysym), int(state))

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
