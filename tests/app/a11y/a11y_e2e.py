#!/usr/bin/env python3
"""Reads the running main window through AT-SPI (pyatspi), presses "保存" as
a screen reader does, and opens a key's window with the keyboard alone.

Usage: a11y_e2e.py KEYBOARD_FILE WIRE_LOG
"""
import os
import subprocess
import sys
import time

import pyatspi

keyboard_file, wire_log = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(probe, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    return None


def frames(name):
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for i in range(app.childCount):
            frame = app.getChildAtIndex(i)
            if frame is not None and frame.name == name:
                found.append(frame)
    return found


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def named(frame, name):
    for node in walk(frame):
        if node.name == name:
            return node
    return None


def press(frame, name):
    node = named(frame, name)
    check(node is not None, 'a control named "%s"' % name)
    if node is None:
        return
    # A control is dimmed while the window cannot take it (the keyboard still
    # being read): a screen reader user waits for it, and so does this.
    check(bool(wait_for(lambda: node.getState().contains(pyatspi.STATE_ENABLED))), '"%s" is not dimmed' % name)
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(any(n.lower() == "press" for n in names), '"%s" offers press (%s)' % (name, names))
    action.doAction([n.lower() for n in names].index("press"))
    time.sleep(0.3)


def xdo(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def give_key_focus(title):
    """Gives the window of that title the key focus, as a window manager
    does (this X server runs none); its X id, or None."""
    ids = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], capture_output=True, text=True).stdout.split()
    check(bool(ids), 'xdotool finds the window "%s"' % title)
    if not ids:
        return None
    xdo("windowfocus", "--sync", ids[0])
    time.sleep(0.3)
    return ids[0]


def tab_to(node, what, tries):
    """Presses Tab until node has the focus."""
    for _ in range(tries):
        if wait_for(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 0.4):
            break
        xdo("key", "23")  # Tab
    check(node.getState().contains(pyatspi.STATE_FOCUSED), "Tab reaches " + what)


# The window, once its start-up read is over (its keys are there then).
window = wait_for(lambda: frames("Varkel"))
check(bool(window), 'the main window "Varkel" is on the accessibility bus')
if not window:
    sys.exit(1)
window = window[0]
keyboard = wait_for(lambda: named(window, "键盘"))
check(keyboard is not None and keyboard.childCount == 108, "the keyboard picture holds 108 keys")

# Every control is named: buttons, sections, the keys.
controls = [n for n in walk(window) if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON,
                                                          pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER)]
unnamed = [n for n in controls if not n.name]
print("named controls: %d of %d" % (len(controls) - len(unnamed), len(controls)), flush=True)
check(len(controls) >= 108 + 12 and not unnamed, "every control is named")
check(named(keyboard, "Caps") is not None and named(keyboard, "F1") is not None, 'keys "Caps" and "F1" are there')

# A change, then "保存" through the accessibility bus: the keyboard gets it,
# once the start-up read is over (the splash gone, the keyboard answered).
check(bool(wait_for(lambda: not frames("Varkel splash"))), "the splash has gone")
check(bool(wait_for(lambda: any(" feature-in " in line for line in open(wire_log)))), "the keyboard was read")
before = open(keyboard_file, "rb").read()
press(window, "游戏模式和 Win Lock 模式")
check(bool(wait_for(lambda: named(window, "游戏模式：开启"))), "the opened section shows its choices")
press(window, "游戏模式：开启")
check(bool(wait_for(lambda: named(window, "游戏模式：开启").getState().contains(pyatspi.STATE_CHECKED))),
      "the game mode choice is checked")
press(window, "保存")
saved = wait_for(lambda: open(keyboard_file, "rb").read() != before)
check(bool(saved), "the simulated keyboard holds the save")
frames_out = [line for line in open(wire_log) if " feature-out " in line]
check(len(frames_out) > 0, "the save went out on the wire")
if not saved:
    print("".join(frames_out[-6:]), flush=True)
    desktop = pyatspi.Registry.getDesktop(0)
    print("windows:", [[app.getChildAtIndex(i).name for i in range(app.childCount)] for app in desktop if app], flush=True)
    for app in desktop:
        for node in walk(app):
            if node.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_ALERT):
                print("text:", node.name, flush=True)

# The keyboard alone: Tab to the keyboard picture (its first key, Esc), the
# arrows to "A", Enter opens its key window; there B, Scroll Lock, Tab to
# "保存", Enter; then Tab to the main window's "保存", Enter.
if give_key_focus("Varkel"):
    # Tab goes round the controls in reading order; the keyboard picture is
    # one stop, entered at its first key.
    tab_to(named(keyboard, "Esc"), "the key Esc", 30)
    for code in ("116", "116", "116", "114"):  # Down to `, Tab, Caps; Right to A
        xdo("key", "--delay", "50", code)
    key_a = named(keyboard, "A")
    check(wait_for(lambda: key_a.getState().contains(pyatspi.STATE_FOCUSED)) is not None, "the arrows reach the key A")
    xdo("key", "36")  # Enter
    key_window = wait_for(lambda: frames("Varkel 按键设置"))
    check(bool(key_window), "Enter opens the key window of A")
    if key_window and give_key_focus("Varkel 按键设置"):
        # Its key edit takes the next key whatever it is; Scroll Lock leaves
        # it for the buttons.
        key_window = key_window[0]
        xdo("key", "56")  # B
        single = named(key_window, "单键")
        check(single is not None and bool(wait_for(lambda: single.queryText().getText(0, -1).strip() == "B")),
              'the key edit "单键" took B')
        xdo("key", "78")  # Scroll Lock
        tab_to(named(key_window, "保存"), 'the key window\'s "保存"', 10)
        xdo("key", "36")  # Enter
        check(bool(wait_for(lambda: not key_window.getState().contains(pyatspi.STATE_SHOWING))),
              "Enter on 保存 closes the key window")
        check(bool(wait_for(lambda: key_a.description.startswith("B"))),
              'the key A now says it gives "B" (it says "%s")' % key_a.description)
        before = open(keyboard_file, "rb").read()
        if give_key_focus("Varkel"):
            tab_to(named(window, "保存"), 'the main window\'s "保存"', 60)
            xdo("key", "36")  # Enter
            check(bool(wait_for(lambda: open(keyboard_file, "rb").read() != before)),
                  "the keyboard holds A's new assignment, made with the keyboard alone")

sys.exit(1 if failures else 0)
