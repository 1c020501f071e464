"""Reads the accessibility figures of the running demo (see tests/host/atspi-figures).

At each stop the driver prints "[Figures] ready <stop> <controls>" (the controls a mouse user has,
with their places on the screen, and whether the stop is a modal layer). This script then reads
the window's AT-SPI tree, presses Tab with xdotool, writes "done <stop> <Tabs pressed>" into the
sync file and takes the driver's "[Figures] focus" line with what the focus reached and where it
showed, once the window has taken every Tab. A stop the driver could not reach comes as
"[Figures] unreached <stop>".

Between "[Figures] listen <name>" and "[Figures] heard <name>" it records the screen reader's
announcements (AT-SPI object:announcement, which Qt sends for QAccessibleAnnouncementEvent), and
answers each in the sync file. "[Figures] end" ends the run.

Nothing here waits a set time for the client: a busy machine only makes the run longer.
"""

import json
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

LOG, SYNC = sys.argv[1], sys.argv[2]

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LINK, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
}
TEXT_ROLES = {
    pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_HEADING, pyatspi.ROLE_PARAGRAPH,
    pyatspi.ROLE_TEXT,
}


def lines(pattern, start):
    """Waits for the next log line after byte start that matches pattern; returns it and the end."""
    deadline = time.time() + 600
    while time.time() < deadline:
        with open(LOG, encoding="utf-8", errors="replace") as log:
            log.seek(start)
            text = log.read()
        for match in re.finditer(r"^.*$", text, re.M):
            found = re.search(pattern, match.group(0))
            if found:
                return found, start + len(text[:match.end()].encode("utf-8"))
            if "[Road] FAILED" in match.group(0):
                sys.exit("the driver failed: " + match.group(0))
        pump(0.2)
    sys.exit("timed out waiting for " + pattern)


def pump(seconds):
    """Waits, delivering the AT-SPI events that arrive meanwhile (a polling pace, not a wait for
    the client)."""
    context = GLib.MainContext.default()
    deadline = time.time() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        left = deadline - time.time()
        if left <= 0:
            return
        time.sleep(min(left, 0.02))


# The announcement recordings open now, by name, and those closed, in order.
listening = {}
heard = []


def on_announcement(event):
    try:
        source = event.source
        said = {"text": str(event.any_data or ""), "politeness": event.detail1,
                "from": "%s %r" % (source.getRoleName(), source.name or "") if source else "?"}
    except Exception as error:  # the source went away
        said = {"text": str(event.any_data or ""), "politeness": event.detail1, "from": str(error)}
    for events in listening.values():
        events.append(said)


def application():
    # scripts/demo builds what changed first: the window may take minutes to come.
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + 600
    while time.time() < deadline:
        for app in desktop:
            if app is not None and "dravelmont" in (app.name or "").lower():
                return app
        pump(0.2)
    sys.exit("the demo is not on the accessibility bus")


def settle(app):
    """Delivers every event the client sent before now: a call answered by the client comes after
    all it sent earlier on the bus, and a listener registered before now is known to it after."""
    try:
        app.getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:  # a window that went away answers too
        pass
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def walk(node, into, top=True):
    """Every object under node (the application) that shows, with role, name, place and states."""
    try:
        states = node.getState()
        if not top and not states.contains(pyatspi.STATE_SHOWING) and not states.contains(pyatspi.STATE_VISIBLE):
            return into
        try:
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            into.append({"role": node.getRole(), "name": node.name or "", "states": states,
                         "box": (box.x, box.y, box.width, box.height)})
        except NotImplementedError:  # the application itself has no place
            pass
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, into, False)
    except Exception:  # an object that went away while read
        pass
    return into


def inside(x, y, box):
    return box[0] <= x <= box[0] + box[2] and box[1] <= y <= box[1] + box[3]


def matches(control, node):
    cx, cy = control["x"] + control["w"] / 2, control["y"] + control["h"] / 2
    box = node["box"]
    nx, ny = box[0] + box[2] / 2, box[1] + box[3] / 2
    rect = (control["x"], control["y"], control["w"], control["h"])
    return inside(cx, cy, box) and inside(nx, ny, rect)


def is_control(node):
    if node["role"] in CONTROL_ROLES:
        return True
    return node["role"] == pyatspi.ROLE_TEXT and node["states"].contains(pyatspi.STATE_EDITABLE)


def read_stop(app, controls, area, modal, ready_behind):
    tree = walk(app, [])
    nodes = [n for n in tree if n["box"][2] > 0 and n["box"][3] > 0
             and inside(n["box"][0] + n["box"][2] / 2, n["box"][1] + n["box"][3] / 2, area)]
    interactive = [n for n in nodes if is_control(n)]
    texts = [n for n in nodes if not is_control(n) and n["role"] in TEXT_ROLES and n["name"].strip()]
    missing, unnamed, missing_names, off_screen = 0, 0, [], 0
    for control in controls:
        # Scrolled out of the window: the tree lists only what shows.
        if not inside(control["x"] + control["w"] / 2, control["y"] + control["h"] / 2, area):
            off_screen += 1
            continue
        found = [n for n in interactive if matches(control, n)]
        if not found:
            missing += 1
            missing_names.append(control["name"])
        elif not any(n["name"].strip() for n in found):
            unnamed += 1
    selectable = [n for n in interactive if n["states"].contains(pyatspi.STATE_SELECTABLE)
                  or n["states"].contains(pyatspi.STATE_CHECKABLE)]
    saying = [n for n in interactive if n["states"].contains(pyatspi.STATE_SELECTED)
              or n["states"].contains(pyatspi.STATE_CHECKED)]
    # Over the whole window: what a reader meets at this stop.
    dialogs = [n for n in tree if n["role"] in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)]
    bars = [n for n in tree if n["role"] == pyatspi.ROLE_SCROLL_BAR]
    figures = {"controls": len(controls), "missing": missing, "unnamed": unnamed,
               "texts": len(texts), "selectable": len(selectable), "saying": len(saying),
               "missingNames": missing_names, "offScreen": off_screen,
               "dialogs": len(dialogs), "unnamedDialogs": sum(1 for n in dialogs if not n["name"].strip()),
               "bars": len(bars), "unnamedBars": sum(1 for n in bars if not n["name"].strip()),
               "behind": 0, "behindEnabled": 0, "behindNames": [], "behindControls": 0}
    if modal:
        # The controls behind the layer as the driver found them, disabled ones too: those the
        # tree still offers as focusable, leaving out what stands where a layer's control is.
        layer = [n for n in interactive if any(matches(c, n) for c in controls)]
        seen = set()
        for control in ready_behind:
            for n in tree:
                if id(n) in seen or not is_control(n) or any(n is m for m in layer) \
                        or not matches(control, n) or not n["states"].contains(pyatspi.STATE_FOCUSABLE):
                    continue
                seen.add(id(n))
                figures["behind"] += 1
                if n["states"].contains(pyatspi.STATE_ENABLED) or n["states"].contains(pyatspi.STATE_SENSITIVE):
                    figures["behindEnabled"] += 1
                figures["behindNames"].append(control["name"])
        figures["behindControls"] = len(ready_behind)
    return figures


KEYS = ("controls", "missing", "unnamed", "texts", "selectable", "saying", "reached", "shown",
        "offScreen", "dialogs", "unnamedDialogs", "bars", "unnamedBars", "behind", "behindEnabled",
        "behindControls")


def answer(text):
    with open(SYNC, "w", encoding="utf-8") as sync:
        sync.write(text + "\n")


def visit(app, stop, ready, offset, total):
    controls = ready["controls"]
    modal = ready.get("modal", False)
    figures = read_stop(app, controls, (ready["x"], ready["y"], ready["w"], ready["h"]), modal,
                        ready.get("behind", []))
    tabs = min(len(controls) + 8, 80)
    for _ in range(tabs):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        pump(0.05)
    # The driver reports once the window has taken all of them.
    answer("done %s %d" % (stop, tabs))
    focus, offset = lines(r"\[Figures\] focus " + re.escape(stop) + r" (\{.*\})$", offset)
    focus = json.loads(focus.group(1))
    figures["reached"], figures["shown"] = focus["reached"], focus["shown"]
    for key in KEYS:
        total[key] += figures[key]
    total["modal"] += 1 if modal else 0
    behind = "%d of %d" % (figures["behind"], figures["behindControls"]) if modal else "-"
    print("%-20s %8d %8d %8d %6d %9d of %-3d %6d %6d %7s %7s %9s" % (
        stop, figures["controls"], figures["missing"], figures["unnamed"], figures["texts"],
        figures["saying"], figures["selectable"], figures["reached"], figures["shown"],
        "%d of %d" % (figures["unnamedDialogs"], figures["dialogs"]),
        "%d of %d" % (figures["unnamedBars"], figures["bars"]), behind))
    if figures["offScreen"]:
        print("    scrolled out of the window (not read in the tree): %d" % figures["offScreen"])
    if figures["missingNames"]:
        print("    missing from the tree: " + ", ".join(figures["missingNames"]))
    if focus["unreached"]:
        print("    not reached by Tab: " + ", ".join(focus["unreached"]))
    if figures["behindNames"]:
        print("    focusable behind the layer (%d enabled): " % figures["behindEnabled"]
              + ", ".join(figures["behindNames"][:12])
              + (" …" if len(figures["behindNames"]) > 12 else ""))
    return offset


def close_recording(name):
    events = listening.pop(name, None)
    if events is None:
        return
    heard.append((name, events))


def main():
    app = application()
    offset = 0
    total = dict.fromkeys(KEYS, 0)
    total["modal"] = 0
    stops, unreached = 0, []
    print("%-20s %8s %8s %8s %6s %15s %6s %6s %7s %7s %9s" % (
        "stop", "controls", "missing", "unnamed", "texts", "selected/able", "Tab", "shows",
        "dialogs", "bars", "behind"))
    print("(dialogs, bars: unnamed of those in the tree; behind: controls behind a modal layer that"
          " the tree offers as focusable, of those behind it)")
    while True:
        found, offset = lines(r"\[Figures\] (ready|unreached|listen|heard|end) ?(.*?) ?(\{.*\})?$", offset)
        kind, name = found.group(1), found.group(2)
        if kind == "end":
            break
        if kind == "ready":
            offset = visit(app, name, json.loads(found.group(3)), offset, total)
            stops += 1
        elif kind == "unreached":
            unreached.append(name)
            print("%-20s not reached (%s)" % (name, json.loads(found.group(3))["why"]))
        elif kind == "listen":
            # Listened to only here: while a client listens, the bridge holds back the window's
            # key events for it, and a driver's typed keys can be lost.
            if not listening:
                pyatspi.Registry.registerEventListener(on_announcement, "object:announcement")
                settle(app)
            listening[name] = []
            answer("listening " + name)
        elif kind == "heard":
            settle(app)
            close_recording(name)
            if not listening:
                pyatspi.Registry.deregisterEventListener(on_announcement, "object:announcement")
            answer("heard " + name)
        sys.stdout.flush()
    settle(app)
    for name in list(listening):
        close_recording(name + " (not completed)")
    print()
    print("Stops read: %d; not reached: %d%s." % (stops, len(unreached),
                                                  (" (" + ", ".join(unreached) + ")") if unreached else ""))
    shown = total["controls"] - total["offScreen"]
    print("A mouse user has %d controls (%d of them in the window as read); %d are missing from the"
          " accessibility tree; %d of the other %d have an empty name."
          % (total["controls"], shown, total["missing"], total["unnamed"], shown - total["missing"]))
    print("Texts exposed: %d. Controls that say they are selected or checked: %d (selectable or"
          " checkable: %d)." % (total["texts"], total["saying"], total["selectable"]))
    print("Tab reaches %d of the %d controls; %d show their focus there."
          % (total["reached"], total["controls"], total["shown"]))
    print("Dialogs in the tree, summed over the stops: %d, %d of them unnamed. Scroll bars: %d, %d"
          " of them unnamed." % (total["dialogs"], total["unnamedDialogs"], total["bars"],
                                 total["unnamedBars"]))
    print("Behind the %d modal layers lie %d controls; the tree offers %d of them as focusable"
          " (%d of those enabled)." % (total["modal"], total["behindControls"], total["behind"],
                                       total["behindEnabled"]))
    print("Announcements:")
    for name, events in heard:
        print("    %-16s %d: %s" % (name, len(events), " | ".join(
            "%r (%s, politeness %d)" % (e["text"], e["from"], e["politeness"]) for e in events)
            if events else "none"))


main()
