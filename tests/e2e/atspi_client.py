"""A screen reader's view of the strip, through AT-SPI on the session bus in the environment.

    atspi_client.py tree                 the strip window and its controls, one a line:
                                         role|name|description|actions
    atspi_client.py press NAME           runs the Press action of the control named NAME
    atspi_client.py await NAME [REGEX]   waits until the control NAME exists (REGEX: a control
                                         whose name matches REGEX; NAME is then its role)
    atspi_client.py menu                 waits for the strip's open popup menu, and prints its
                                         items, one a line: role|name|actions
    atspi_client.py choose NAME          runs the first action of the open menu's item NAME
    atspi_client.py absent               succeeds when no strip is in the tree now

Every wait is bounded and names what it waited for when it gives up (exit status 1).
"""

import re
import sys
import time

import pyatspi

APP_NAME = "Tivral"
WAIT_SECONDS = 30


def wait_for(what, find):
    end = time.monotonic() + WAIT_SECONDS
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > end:
            sys.exit("atspi_client: gave up waiting for " + what)
        time.sleep(0.02)


def strip():
    """The strip window once it shows all its controls, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clearCache()
    for app in desktop:
        if app is None or app.name != APP_NAME:
            continue
        app.clearCache()
        for window in app:
            # Its six controls, and the popup menu it has open, if any.
            if window is not None and window.name == "Tivral" and window.childCount >= 6:
                return window
    return None


def controls():
    window = wait_for("the strip window named Tivral with its six controls", strip)
    window.clearCache()
    found = []
    for child in window:
        child.clearCache()
        found.append(child)
    return window, found


def popup():
    """The strip's open popup menu, or None."""
    window = strip()
    if window is None:
        return None
    for child in window:
        if child is not None and child.getRoleName() == "popup menu" and child.childCount > 0:
            child.clearCache()
            return child
    return None


def actions(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def line(accessible):
    return "|".join([accessible.getRoleName(), accessible.name, accessible.description, ",".join(actions(accessible))])


def main(argv):
    if argv[1:2] == ["tree"]:
        window, children = controls()
        print(line(window))
        for child in children:
            print(line(child))
    elif argv[1:2] == ["press"] and len(argv) == 3:
        _, children = controls()
        named = [c for c in children if c.name == argv[2]]
        if not named:
            sys.exit("atspi_client: no control named " + argv[2])
        action = named[0].queryAction()
        press = actions(named[0]).index("Press")
        if not action.doAction(press):
            sys.exit("atspi_client: the Press action of " + argv[2] + " failed")
    elif argv[1:2] == ["await"] and len(argv) in (3, 4):
        def match():
            _, children = controls()
            for c in children:
                if len(argv) == 3 and c.name == argv[2]:
                    return c
                if len(argv) == 4 and c.getRoleName() == argv[2] and re.fullmatch(argv[3], c.name):
                    return c
            return None
        wait_for("a control " + " ".join(argv[2:]), match)
    elif argv[1:2] == ["menu"]:
        menu = wait_for("an open popup menu in the strip", popup)
        for item in menu:
            print("|".join([item.getRoleName(), item.name, ",".join(actions(item))]))
    elif argv[1:2] == ["choose"] and len(argv) == 3:
        menu = wait_for("an open popup menu in the strip", popup)
        named = [item for item in menu if item.name == argv[2]]
        if not named:
            sys.exit("atspi_client: no menu item named " + argv[2])
        if not named[0].queryAction().doAction(0):
            sys.exit("atspi_client: the action of the menu item " + argv[2] + " failed")
    elif argv[1:2] == ["absent"]:
        if strip() is not None:
            sys.exit("atspi_client: the strip is in the tree")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
