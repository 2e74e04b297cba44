#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""gtk_text.py FILE: a GTK 3 window with a text view that writes its whole text to FILE
(as Python's repr) at every change, and FILE.ready once it has the keyboard focus.
Exits 77 where GTK 3 for Python (python3-gi, gir1.2-gtk-3.0) is not installed."""
import sys

try:
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk
except (ImportError, ValueError):
    sys.exit(77)

out = sys.argv[1]
window = Gtk.Window(title="Zentrova GTK text")
view = Gtk.TextView()
buffer = view.get_buffer()


def changed(b):
    with open(out, "w") as f:
        f.write(repr(b.get_text(b.get_start_iter(), b.get_end_iter(), True)))


def focused(*_):
    open(out + ".ready", "w").close()
    return False


buffer.connect("changed", changed)
window.connect("focus-in-event", focused)
window.connect("destroy", Gtk.main_quit)
window.add(view)
window.show_all()
Gtk.main()
