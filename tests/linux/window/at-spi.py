# SPDX-License-Identifier: MIT
# What a screen reader finds of the running nivra through AT-SPI: every object it
# reaches named, the glow and the panel by name and role, the buttons' press actions
# with their keys, and a press of "+" and of "-" through the action.
# Usage: python3 at-spi.py (on the session bus of a running nivra)
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

failures = 0


def fail(message):
    global failures
    print("FAIL:", message)
    failures += 1


def application():
    for _ in range(200):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() in ("nivra", "Velmo nivra"):
                return app
        time.sleep(0.05)
    return None


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def until(what, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if what():
            return True
        time.sleep(0.05)
    return False


app = application()
if app is None:
    print("FAIL: nivra is not on the accessibility bus")
    sys.exit(1)
nodes = [n for n in walk(app) if n is not app]
named = {}
for node in nodes:
    role, name = node.get_role_name(), node.get_name()
    if not name:
        fail(f"an unnamed {role}")
    named[name] = node

expected = [  # name, role, whether it has a description
    ("Glow", "animation", True),
    ("About nivra", "panel", False),
    ("Start the glow", "push button", True),
    ("Stop the glow", "push button", True),
    ("Velmo", "image", True),
    ("https://velmo.example/nivra", "link", True),
]
for name, role, described in expected:
    node = named.get(name)
    if node is None:
        fail(f"no object named {name!r}; there are {sorted(named)}")
        continue
    if node.get_role_name() != role:
        fail(f"{name!r} is a {node.get_role_name()}, not a {role}")
    if described and not node.get_description():
        fail(f"{name!r} has no description")

# The press actions, with the keys that press the buttons.
for name, key in (("Start the glow", "+"), ("Stop the glow", "-")):
    node = named.get(name)
    if node is None:
        continue
    action = node.get_action_iface()
    if action is None or action.get_n_actions() < 1:
        fail(f"{name!r} has no action")
        continue
    if action.get_action_name(0) != "Press":
        fail(f"{name!r}'s first action is {action.get_action_name(0)!r}")
    if action.get_key_binding(0) != key:
        fail(f"{name!r}'s press has the key binding {action.get_key_binding(0)!r}, not {key!r}")


def enabled(name):
    return named[name].get_state_set().contains(Atspi.StateType.ENABLED)


# Pressed as a screen reader presses: the glow starts, then stops.
if "Start the glow" in named and "Stop the glow" in named:
    named["Start the glow"].get_action_iface().do_action(0)
    if not until(lambda: enabled("Stop the glow") and not enabled("Start the glow")):
        fail('"+" pressed through AT-SPI did not start the glow')
    named["Stop the glow"].get_action_iface().do_action(0)
    if not until(lambda: enabled("Start the glow") and not enabled("Stop the glow")):
        fail('"-" pressed through AT-SPI did not stop the glow')

if failures == 0:
    print("a screen reader finds every object named, and the keys of the buttons")
sys.exit(1 if failures else 0)
