#!/usr/bin/python3
"""Reads the explorer the way a screen reader does, through AT-SPI, and checks what it
sees: the menus, the folder tree, and the file list as a table with its column headers,
rows and cells. Prints what it read; exits 1 naming what is missing."""
import sys
import time

import pyatspi


def find_application(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                return application
        time.sleep(0.5)
    return None


def walk(node, depth=0):
    yield depth, node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def check(application, expected_files, show):
    """The failures seen in the application's tree as it is now."""
    nodes = list(walk(application))
    if show:
        for depth, node in nodes:
            print("  " * depth + node.getRoleName() + " " + repr(node.name))
    roles = [(node.getRoleName(), node.name) for _, node in nodes]
    failures = []
    for wanted in [("menu item", "File"), ("menu item", "Open..."), ("menu item", "Tools"),
                   ("tree", "Folders"), ("table", "Files"), ("split pane", "Folders and files"),
                   ("status bar", "Status bar")]:
        if wanted not in roles:
            failures.append("no %s %r" % wanted)
    if not any(role == "tree" for role, _ in roles):
        failures.append("no folder tree")
    tables = [node for _, node in nodes if node.getRoleName() == "table"]
    if not tables:
        failures.append("no table")
    else:
        table = tables[0].queryTable()
        headers = [table.getColumnHeader(c).name for c in range(table.nColumns)]
        if headers != ["Name", "Actual Size", "Stored Size", "Ratio"]:
            failures.append("column headers %r" % headers)
        names = [table.getAccessibleAt(r, 0).name for r in range(table.nRows)]
        if sorted(names) != sorted(expected_files):
            failures.append("rows %r, expected %r" % (names, expected_files))
        # files show their size, folders none
        sizes = {names[r]: table.getAccessibleAt(r, 1).name for r in range(table.nRows)}
        if not all(size.endswith(" kB") for name, size in sizes.items() if "." in name):
            failures.append("size cells %r" % sizes)
    return failures


def main():
    expected_files = sys.argv[1:]
    # a loaded machine starts the sanitizer build slowly, and the window fills after the
    # program has joined the bus: read again until all is there or the time is up
    deadline = time.time() + 90
    application = find_application("QVBExplorer", 90)
    if application is None:
        print("FAIL: no application QVBExplorer on the accessibility bus")
        return 1
    while True:
        last_try = time.time() >= deadline
        try:
            failures = check(application, expected_files, last_try)
        except Exception as error:  # the tree changed while being read
            failures = ["reading the tree: %s" % error]
        if not failures:
            check(application, expected_files, True)
            return 0
        if last_try:
            for failure in failures:
                print("FAIL: " + failure)
            return 1
        time.sleep(1)


sys.exit(main())
