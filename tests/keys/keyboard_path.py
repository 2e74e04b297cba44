#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The bar by keyboard alone and as a screen reader sees it, on a real X server.

Usage: keyboard_path.py ZENTHOST KEYCLIENT (it runs itself again inside dbus-run-session). The bar's accessible tree is read through
AT-SPI: every object a person can press is a named push button. Then a ZentroKey is
pressed with keys alone (the shortcut, Tab, Enter) and its keys land in the key logger,
which had the focus; the Menu key's picture dialog hands the focus back.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ZENTHOST, KEYCLIENT = sys.argv[1], sys.argv[2]
# A session bus of the test's own, so that the accessibility bus starts afresh for it.
if not os.environ.get("ZENT_PRIVATE_BUS"):
    if not shutil.which("dbus-run-session"):
        print("SKIPPED: needs dbus-run-session (package dbus-daemon) for a session bus of its own")
        sys.exit(0)
    os.environ["ZENT_PRIVATE_BUS"] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
missing = [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]
try:
    import pyatspi
except ImportError:
    missing.append("python3-pyatspi")
if missing:
    print("SKIPPED: needs " + ", ".join(missing))
    sys.exit(0)


class Heard:
    """The accessibility events of some kinds, as a screen reader hears them."""

    def __init__(self, *kinds):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.events = []
        self.kinds = kinds
        pyatspi.Registry.registerEventListener(self.hear, *kinds)

    def hear(self, event):
        try:
            self.events.append((event.type, event.source.name, event.source.getRole(), event.detail1))
        except Exception:  # an object gone before it is read
            pass

    def until(self, done, limit=15.0):
        """Turns the event loop until done(events) is true; returns the events."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline and not done(self.events):
            self.context.iteration(False)
            time.sleep(0.01)
        return self.events

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.hear, *self.kinds)


def wait_until(done, limit=15.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = done()
        if value:
            return value
        time.sleep(0.05)
    return done()


class KeyboardPath(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zentkbd.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.procs = []
        read, write = os.pipe()
        # No reset when the last client goes: the accessibility bus's launcher comes and
        # goes before the host connects, and a server that resets then refuses it.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                 "-noreset"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.addCleanup(self.stop, xvfb)
        self.assertTrue(number, "Xvfb did not start")
        run = os.path.join(self.dir, "run")
        os.mkdir(run, 0o700)
        self.env = dict(os.environ, DISPLAY=":" + number, XDG_RUNTIME_DIR=run, QT_QPA_PLATFORM="xcb",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        for var in ("WAYLAND_DISPLAY", "ZENTHOST_SHORTCUT"):
            self.env.pop(var, None)
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        priv = os.path.join(self.dir, "priv")
        os.mkdir(priv)
        records = {2: "M|typed by keys||Say hello|", 3: "N||||"}
        with open(os.path.join(priv, "Zentrova.ini"), "w") as f:
            for i in range(1, 17):
                f.write("ZENTRKEY%d|%s\n" % (i, records.get(i, "N||||")))
            f.write("RECORDER|Recorder.exe|x")
        open(os.path.join(priv, "Mcrolist.txt"), "w").close()
        self.host_log = os.path.join(self.dir, "host.log")
        self.priv = priv
        self.host = self.start([ZENTHOST, "--priv", priv], self.host_log)
        self.assertTrue(wait_until(lambda: self.window("^Zentrova$")), self.read(self.host_log))
        self.keys = os.path.join(self.dir, "client.keys")
        self.start([KEYCLIENT, "--out", self.keys, "--take-focus"], os.path.join(self.dir, "client.log"))
        self.assertTrue(wait_until(lambda: "focus" in self.read(self.keys)), "the key logger did not come up")
        self.user = self.focus()

    def start(self, args, log):
        with open(log, "ab") as out:
            proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        self.addCleanup(self.stop, proc)
        return proc

    @staticmethod
    def stop(proc):
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()

    @staticmethod
    def read(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.strip()

    def window(self, name):
        return self.xdotool("search", "--name", name).split("\n")[0]

    def focus(self):
        return self.xdotool("getwindowfocus")

    def typed(self):
        return "".join(bytes.fromhex(line.split()[3]).decode() for line in self.read(self.keys).splitlines()
                       if line.startswith("press ") and line.split()[3] != "-")

    def host_labels(self):
        """The texts of the host's labels and of its status bar's notifications."""
        host = next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "zenthost"), None)
        found = []

        def walk(node):
            if node is None:
                return
            if node.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_NOTIFICATION):
                found.append(node.name)
            for child in node:
                walk(child)
        walk(host)
        return found

    def bar_buttons(self):
        """Name and description of every push button of the host's accessible tree."""
        def app():
            desktop = pyatspi.Registry.getDesktop(0)
            return next((a for a in desktop if a is not None and a.name == "zenthost"), None)
        host = wait_until(app)
        self.assertIsNotNone(host, "the host is not on the accessibility bus")
        found = {}

        def walk(node):
            if node is None:
                return
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.getState().contains(pyatspi.STATE_SHOWING):
                found[node.name] = node.description
            for child in node:
                walk(child)
        walk(host)
        return found

    def bar_nodes(self):
        """(role, name, x) of every showing object of the bar's window, in the tree's order."""
        host = wait_until(lambda: next((a for a in pyatspi.Registry.getDesktop(0)
                                        if a is not None and a.name == "zenthost"), None))
        self.assertIsNotNone(host, "the host is not on the accessibility bus")
        bar = wait_until(lambda: next((w for w in host if w is not None and w.name == "Zentrova"), None))
        self.assertIsNotNone(bar, "no bar window in the accessible tree")
        found = []

        def walk(node):
            if node is None or not node.getState().contains(pyatspi.STATE_SHOWING):
                return
            x = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x
            found.append((node.getRole(), node.name, x))
            for child in node:
                walk(child)
        walk(bar)
        return found

    def test_every_button_of_the_bar_is_a_named_push_button(self):
        buttons = wait_until(lambda: (lambda b: b if "ZentroKey 2: Say hello" in b else None)(self.bar_buttons()))
        self.assertIsNotNone(buttons, "the ZentroKeys are not named: %s" % self.bar_buttons())
        for name in ["ZentroKey 1", "ZentroKey 3", "ZentroKey 16", "System information and quick help",
                     "Recorder and macro list", "Tools: edit or clear a button", "Move the bar", "Close Zentrova",
                     "Save and minimize"]:
            self.assertIn(name, buttons)
        self.assertEqual(buttons["Save and minimize"], "")
        self.assertIn("Ctrl+Menu", buttons["ZentroKey 1"])

    def test_the_bar_is_read_in_screen_order_and_says_no_internal_names(self):
        nodes = self.bar_nodes()
        pressed = [(x, name) for role, name, x in nodes if role == pyatspi.ROLE_PUSH_BUTTON]
        self.assertEqual(pressed, sorted(pressed), "the buttons are not in screen order")
        self.assertEqual([n for _, n in pressed[:3]], ["ZentroKey 1", "ZentroKey 2: Say hello", "ZentroKey 3"])
        # Pictures, lines and groups carry no words of their own; only what a person reads is said.
        said = [(role, name) for role, name, _ in nodes[1:] if name and role != pyatspi.ROLE_PUSH_BUTTON]
        self.assertEqual(said, [], "objects speak their internal names")
        # The stack of pages is how the host draws them, not something to hear.
        self.assertFalse([role for role, _, _ in nodes if role == pyatspi.ROLE_LAYERED_PANE], "the page stack is heard")

    def test_a_zentrokey_pressed_by_keyboard_alone_types_into_the_users_program(self):
        self.xdotool("key", "super+z")
        self.assertTrue(wait_until(lambda: self.focus() == self.window("^Zentrova$")), "the shortcut did not focus the bar")
        # The mark starts on the first ZentroKey; Tab moves it to the second.
        self.xdotool("key", "Tab", "Return")
        self.assertEqual(wait_until(lambda: self.typed() == "typed by keys" and self.typed()), "typed by keys",
                         self.read(self.keys))
        self.assertEqual(self.focus(), self.user)

    def test_the_menu_key_opens_the_picture_dialog_and_escape_gives_the_focus_back(self):
        bar = self.window("^Zentrova$")
        self.xdotool("key", "super+z")
        self.assertTrue(wait_until(lambda: self.focus() == bar))
        self.xdotool("key", "shift+F10")
        dialog = wait_until(lambda: self.window("^Select a picture$"))
        self.assertTrue(dialog, self.read(self.host_log))
        self.assertTrue(wait_until(lambda: self.focus() == dialog), "the picture dialog did not take the focus")
        self.xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: self.focus() == bar), "the dialog did not give the focus back to the bar")
        self.xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: self.focus() == self.user), "Escape did not give the focus back")
        self.assertEqual(self.typed(), "")

    def focused_on_bar(self):
        return [name for role, name, _ in self.bar_nodes() if role == pyatspi.ROLE_PUSH_BUTTON
                and self.node_named(name).getState().contains(pyatspi.STATE_FOCUSED)]

    def node_named(self, name, role=pyatspi.ROLE_PUSH_BUTTON):
        def find(node):
            if node is None:
                return None
            if node.name == name and node.getRole() == role:
                return node
            return next((hit for hit in map(find, node) if hit is not None), None)
        return find(next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "zenthost"), None))

    def test_a_dialog_names_its_field_and_gives_the_mark_back_where_it_was(self):
        bar = self.window("^Zentrova$")
        self.xdotool("key", "super+z")
        self.assertTrue(wait_until(lambda: self.focus() == bar))
        self.xdotool("key", "Tab", "shift+Menu")
        dialog = wait_until(lambda: self.window("^Message..$"))
        self.assertTrue(dialog, self.read(self.host_log))
        self.assertTrue(wait_until(lambda: self.node_named("Message..", pyatspi.ROLE_TEXT)),
                        "the value field has no label")
        self.assertTrue(wait_until(lambda: self.focus() == dialog), "the message dialog did not take the focus")
        self.xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: self.focus() == bar))
        self.assertEqual(wait_until(lambda: self.focused_on_bar() == ["ZentroKey 2: Say hello"] and
                                    self.focused_on_bar()), ["ZentroKey 2: Say hello"],
                         "the mark did not come back to the button it was on")
        # After the picture dialog too, the next gesture goes to the same button: its
        # message is the preset.
        self.xdotool("key", "Menu")
        picture = wait_until(lambda: self.window("^Select a picture$"))
        self.assertTrue(picture, self.read(self.host_log))
        self.assertTrue(wait_until(lambda: self.focus() == picture), "the picture dialog did not take the focus")
        self.xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: self.focus() == bar))
        self.xdotool("key", "shift+Menu")
        field = wait_until(lambda: self.node_named("Message..", pyatspi.ROLE_TEXT))
        self.assertTrue(field, self.read(self.host_log))
        self.assertEqual(wait_until(lambda: field.queryText().getText(0, -1)), "Say hello")

    def test_the_command_page_says_which_button_it_programs(self):
        bar = self.window("^Zentrova$")
        self.xdotool("key", "super+z")
        self.assertTrue(wait_until(lambda: self.focus() == bar))
        self.xdotool("key", "Tab", "Tab", "ctrl+shift+F10")
        page = wait_until(lambda: [name for role, name, _ in self.bar_nodes() if role == pyatspi.ROLE_PANEL and name])
        self.assertEqual(page, ["Programming ZentroKey 3"])

    def test_the_shortcut_is_heard_with_the_marked_button(self):
        heard = Heard("object:state-changed:focused", "window:activate")
        self.addCleanup(heard.close)
        self.xdotool("key", "super+z")
        # What has the focus once the bar's window is active is what the screen reader says.
        def last_focus(events):
            after = [e for e in events[next((i for i, e in enumerate(events) if e[0] == "window:activate"),
                                             len(events)):] if e[0].endswith("focused") and e[3] == 1]
            return after[-1][1] if after else None
        heard.until(lambda events: last_focus(events) == "ZentroKey 1", 5)
        self.assertEqual(last_focus(heard.events), "ZentroKey 1", heard.events)

    def test_the_status_line_is_heard(self):
        heard = Heard("object:state-changed:showing")
        self.addCleanup(heard.close)
        self.xdotool("key", "super+z")
        self.assertTrue(wait_until(lambda: self.focus() == self.window("^Zentrova$")))
        self.xdotool("key", "Return")  # ZentroKey 1 has no command
        said = "This button not programmed for commands"
        spoken = lambda events: [e for e in events if e[1] == said and e[2] == pyatspi.ROLE_NOTIFICATION and e[3]]
        self.assertTrue(spoken(heard.until(spoken)), heard.events)

    def test_the_shortcut_is_at_zs_place_on_a_layout_without_latin_letters(self):
        # A host started on a Russian layout, whose key in z's place types я.
        self.stop(self.host)
        subprocess.run(["setxkbmap", "ru"], env=self.env, check=True)
        self.start([ZENTHOST, "--priv", self.priv], self.host_log)
        bar = wait_until(lambda: self.window("^Zentrova$"))
        self.assertTrue(bar, self.read(self.host_log))
        self.assertNotIn("no keyboard shortcut", self.read(self.host_log))
        self.xdotool("windowfocus", "--sync", self.user)
        self.xdotool("key", "super+Cyrillic_ya")
        self.assertTrue(wait_until(lambda: self.focus() == bar), "the shortcut did not focus the bar: " +
                        self.read(self.host_log))
        self.xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: self.focus() == self.user), "Escape did not give the focus back")

    def test_a_shortcut_that_cannot_be_had_is_said_in_the_host_window(self):
        self.stop(self.host)
        self.env["ZENTHOST_SHORTCUT"] = "Super+F35"
        self.start([ZENTHOST, "--priv", self.priv], self.host_log)
        said = wait_until(lambda: [t for t in self.host_labels() if t.startswith("No keyboard shortcut to the bar")])
        self.assertTrue(said, self.read(self.host_log))
        self.assertIn("Super+F35", said[0])

    def test_a_modifier_the_window_manager_takes_for_itself_is_said_in_the_host_window(self):
        # icewm takes Super alone for its menu: Super+Z would never reach the host.
        if not shutil.which("icewm"):
            self.skipTest("icewm is not installed")
        self.stop(self.host)
        wm = self.start(["icewm"], os.path.join(self.dir, "wm.log"))
        self.assertTrue(wait_until(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True, text=True).stdout))
        self.start([ZENTHOST, "--priv", self.priv], self.host_log)
        said = wait_until(lambda: [t for t in self.host_labels() if t.startswith("No keyboard shortcut to the bar")])
        self.assertTrue(said, self.read(self.host_log))
        self.assertIn("takes the Super key", said[0])
        self.assertIn("ZENTHOST_SHORTCUT", said[0])
        self.assertIsNone(wm.poll(), "icewm ended: " + self.read(os.path.join(self.dir, "wm.log")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
