"""Reads the accessibility figures of the running demo (see tests/host/atspi-figures).

At each stop the driver prints "[Figures] ready <stop> <controls>" (the controls a mouse user has,
with their places on the screen). This script then reads the window's AT-SPI tree, presses Tab
with xdotool, writes "done <stop>" into the sync file and takes the driver's "[Figures] focus"
line with what the focus reached and where it showed.
"""

import json
import re
import subprocess
import sys
import time

import pyatspi

LOG, SYNC = sys.argv[1], sys.argv[2]
STOPS = 10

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
        time.sleep(0.2)
    sys.exit("timed out waiting for " + pattern)


def application():
    # scripts/demo builds what changed first: the window may take minutes to come.
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + 600
    while time.time() < deadline:
        for app in desktop:
            if app is not None and "dravelmont" in (app.name or "").lower():
                return app
        time.sleep(0.2)
    sys.exit("the demo is not on the accessibility bus")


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


def read_stop(app, controls, area):
    nodes = [n for n in walk(app, []) if n["box"][2] > 0 and n["box"][3] > 0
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
    return {"controls": len(controls), "missing": missing, "unnamed": unnamed, "texts": len(texts),
            "selectable": len(selectable), "saying": len(saying), "missingNames": missing_names,
            "offScreen": off_screen}


def main():
    app = application()
    offset = 0
    total = {"controls": 0, "missing": 0, "unnamed": 0, "texts": 0, "selectable": 0, "saying": 0,
             "reached": 0, "shown": 0, "offScreen": 0}
    print("%-16s %8s %8s %8s %6s %15s %6s %6s" % ("stop", "controls", "missing", "unnamed", "texts",
                                                 "selected/able", "Tab", "shows"))
    for _ in range(STOPS):
        found, offset = lines(r"\[Figures\] ready (.+?) (\{.*\})$", offset)
        stop, ready = found.group(1), json.loads(found.group(2))
        controls = ready["controls"]
        figures = read_stop(app, controls, (ready["x"], ready["y"], ready["w"], ready["h"]))
        for _ in range(min(len(controls) + 8, 80)):
            subprocess.run(["xdotool", "key", "Tab"], check=True)
            time.sleep(0.15)
        with open(SYNC, "w", encoding="utf-8") as sync:
            sync.write("done " + stop + "\n")
        focus, offset = lines(r"\[Figures\] focus " + re.escape(stop) + r" (\{.*\})$", offset)
        focus = json.loads(focus.group(1))
        figures["reached"], figures["shown"] = focus["reached"], focus["shown"]
        for key in total:
            total[key] += figures[key]
        print("%-16s %8d %8d %8d %6d %9d of %-3d %6d %6d" % (
            stop, figures["controls"], figures["missing"], figures["unnamed"], figures["texts"],
            figures["saying"], figures["selectable"], figures["reached"], figures["shown"]))
        if figures["offScreen"]:
            print("    scrolled out of the window (not read in the tree): %d" % figures["offScreen"])
        if figures["missingNames"]:
            print("    missing from the tree: " + ", ".join(figures["missingNames"]))
        if focus["unreached"]:
            print("    not reached by Tab: " + ", ".join(focus["unreached"]))
        sys.stdout.flush()
    print()
    shown = total["controls"] - total["offScreen"]
    print("A mouse user has %d controls (%d of them in the window as read); %d are missing from the"
          " accessibility tree; %d of the other %d have an empty name."
          % (total["controls"], shown, total["missing"], total["unnamed"], shown - total["missing"]))
    print("Texts exposed: %d. Controls that say they are selected or checked: %d (selectable or"
          " checkable: %d)." % (total["texts"], total["saying"], total["selectable"]))
    print("Tab reaches %d of the %d controls; %d show their focus there."
          % (total["reached"], total["controls"], total["shown"]))


main()
