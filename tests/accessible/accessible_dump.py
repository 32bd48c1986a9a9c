#!/usr/bin/env python3
"""What a screen reader sees of one program on the accessibility bus.

  accessible_dump.py dump PROGRAM              every object below the program's windows, one a line
  accessible_dump.py press PROGRAM ROLE NAME   the first action of the named control
  accessible_dump.py watch PROGRAM SECONDS [STOP]
                                               focus and text events, one a line, for that long
                                               or until the file STOP exists

A line: depth, role, name, states (with "live" for a live region), then text= caret= box= (window coordinates) value= actions=
where the object has them (tab-separated).
"""
import os
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app(name):
    """The application of that name; "-" takes the only one on the bus (a private bus)."""
    apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None]
    for app in apps:
        if app.name == name:
            return app
    return apps[0] if name == "-" and len(apps) == 1 else None


def line(obj, depth):
    states = sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())
    if obj.getAttributes() and "live:polite" in obj.getAttributes():
        states.append("live")
    parts = [str(depth), obj.getRoleName(), obj.name or "", ",".join(states)]
    try:
        t = obj.queryText()
        parts.append("text=" + t.getText(0, -1))
        parts.append("caret=%d" % t.caretOffset)
    except NotImplementedError:
        pass
    try:
        box = obj.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        parts.append("box=%d,%d,%d,%d" % (box.x, box.y, box.width, box.height))
    except NotImplementedError:
        pass
    try:
        v = obj.queryValue()
        parts.append("value=%g" % v.currentValue)
    except NotImplementedError:
        pass
    try:
        a = obj.queryAction()
        parts.append("actions=" + ",".join(a.getName(i) for i in range(a.nActions)))
    except NotImplementedError:
        pass
    return "\t".join(parts)


def walk(obj, depth, out):
    out.append(line(obj, depth))
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    cmd, program = sys.argv[1], sys.argv[2]
    app = find_app(program)
    if app is None:
        names = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
        print("no application %s among %s" % (program, names), file=sys.stderr)
        return 2
    if cmd == "dump":
        # A control that goes while the walk is under way (a box closing) ends the walk with an
        # error: walk again, so what is printed is one whole tree, never a cut one.
        for attempt in range(20):
            out = []
            try:
                walk(app, 0, out)
                break
            except GLib.GError:
                if attempt == 19:
                    raise
                time.sleep(0.1)
        print("\n".join(out))
        return 0
    if cmd == "press":
        role, name = sys.argv[3], sys.argv[4]
        found = pyatspi.findDescendant(app, lambda o: o.getRoleName() == role and o.name == name)
        if found is None:
            print("no %s %s" % (role, name), file=sys.stderr)
            return 3
        return 0 if found.queryAction().doAction(0) else 4
    if cmd == "watch":
        def on_event(e):
            src = e.source
            if src is None:
                return
            data = e.any_data if isinstance(e.any_data, str) else ""
            print("%s\t%d\t%s\t%s\t%s" % (e.type, e.detail1, src.getRoleName(), src.name or "", data), flush=True)

        pyatspi.Registry.registerEventListener(
            on_event, "object:state-changed:focused", "object:text-changed", "object:text-caret-moved")
        print("ready", flush=True)
        stop = sys.argv[4] if len(sys.argv) > 4 else None
        GLib.timeout_add(int(float(sys.argv[3]) * 1000), lambda: pyatspi.Registry.stop())

        def stop_asked():
            if os.path.exists(stop):
                pyatspi.Registry.stop()
                return False
            return True

        if stop:
            GLib.timeout_add(100, stop_asked)
        pyatspi.Registry.start()
        print("end", flush=True)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
