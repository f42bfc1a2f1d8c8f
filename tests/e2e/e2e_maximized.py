#!/usr/bin/python3
"""The main window opens maximized at every start under a real window manager
(openbox on Xvfb): the client is started again and again, and each time its
window must reach the whole screen, say so in _NET_WM_STATE and stay so.

The window manager is told nothing about the client: the maximized state is
the client's own request, whatever the timing of the manager's answers.

On a table of screens (small, scaled and large ones) the window then fits:
maximized inside the screen, the Commit button on it and at least five
history rows in sight, the status bar with a message inside the screen; on a
large screen the commit pane keeps its drawn height. screenFitProbe, the
client's window built the same way, tells where its parts lie.

Then, as on a real desktop, on laptop screens again with openbox's frame (a
title bar) and a panel that reserves the bottom of the screen (panelDock):
the window asks no more than the work area less the frame, and the frame,
the client area and the status bar all lie inside the work area, as the X
server has them.

Usage: e2e_maximized.py <path to Quilbern> [starts] [--probe <path to screenFitProbe>]
                        [--panel <path to panelDock>]"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_client as e2e  # noqa: E402
import e2e_window as window  # noqa: E402
import fixture  # noqa: E402
from e2e_client import Failure, wait_until  # noqa: E402

XPROP = "/usr/bin/xprop"
XWININFO = "/usr/bin/xwininfo"
STARTS = 30
HOLD = 0.6   # seconds the window must stay maximized once it is

# No frame, so a maximized window is the whole screen; no rule that maximizes.
RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <applications>
    <application class="*" type="normal"><decor>no</decor></application>
  </applications>
</openbox_config>
"""


# openbox's own frame, a title bar, as a desktop has it.
DESKTOP_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
</openbox_config>
"""
PANEL = 32   # pixels the panel reserves at the bottom of the screen


def xprop(s, *args):
    r = subprocess.run([XPROP, *[str(a) for a in args]], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=s.display))
    return r.stdout.decode(errors="replace")


def wm_state(s, win):
    return xprop(s, "-id", win, "_NET_WM_STATE")


def numbers(text):
    return [int(v) for v in re.findall(r"-?\d+", text.split("=", 1)[-1])]


def work_area(s):
    return numbers(xprop(s, "-root", "_NET_WORKAREA"))[:4]


def client_area(s, win):
    """The client window's place on the screen, without its frame."""
    r = subprocess.run([XWININFO, "-id", str(win)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, DISPLAY=s.display))
    info = dict(line.strip().split(":", 1) for line in r.stdout.decode(errors="replace").splitlines()
                if ":" in line)
    return [int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]


def maximized_state(s, win):
    state = wm_state(s, win)
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def maximized(s, win):
    return maximized_state(s, win) and s.geometry(win) == ([0, 0], [e2e.WIDTH, e2e.HEIGHT])


def one_start(s, run_dir, env, n):
    s.app = subprocess.Popen([s.binary], cwd=run_dir, env=env, stdout=s.out, stderr=s.out)
    try:
        win, _, _ = s.wait_window("^Quilbern", min_width=1)
        if not wait_until(lambda: maximized(s, win), 10, 0.05):
            s.shot("start-%d" % n)
            raise Failure("start %d: the window is not maximized (%s, %s)"
                          % (n, s.geometry(win), wm_state(s, win).strip()))
        deadline = time.time() + HOLD
        while time.time() < deadline:
            if not maximized(s, win):
                s.shot("start-%d" % n)
                raise Failure("start %d: the window left the maximized state (%s, %s)"
                              % (n, s.geometry(win), wm_state(s, win).strip()))
            time.sleep(0.05)
    finally:
        s.stop_client(10)


# Screens users hold: width, height, QT_SCALE_FACTOR, whether the layout fits as drawn.
SCREENS = [
    (1600, 1000, "1", True),
    (1280, 720, "1", False),
    (1366, 768, "1.25", False),
    (1366, 768, "1.5", False),
    (1024, 768, "1", False),
    (3200, 2000, "2", True),
]
# The desktop's table: the laptop screens under a title bar and above a panel.
DESKTOP_SCREENS = [(1366, 768, "1", False)] + [sc for sc in SCREENS if sc[1] <= 768]


def fields(line):
    out = {}
    for part in line.split():
        key, _, value = part.partition("=")
        out[key] = [int(v) for v in value.split(",")] if "," in value else value
    return out


def inside(inner, outer):
    x, y, w, h = inner
    X, Y, W, H = outer
    return w > 0 and h > 0 and x >= X and y >= Y and x + w <= X + W and y + h <= Y + H


def probe_line(probe, timeout):
    """The probe's line of fields; the probe holds on until its input closes."""
    deadline = time.time() + timeout
    out = b""
    while b"\n" not in out and time.time() < deadline:
        ready, _, _ = select.select([probe.stdout], [], [], max(0.0, deadline - time.time()))
        chunk = os.read(probe.stdout.fileno(), 65536) if ready else b""
        if ready and not chunk:
            break
        out += chunk
    return out.decode(errors="replace").strip()


def check_desktop(s, what, win, panel_top):
    """The window as the X server has it on a desktop: the minimum asked, the
    frame and the client area against the work area (physical pixels). Returns
    what it read."""
    area = work_area(s)
    extents = numbers(xprop(s, "-id", win, "_NET_FRAME_EXTENTS"))
    minimum = re.search(r"program specified minimum size: (\d+) by (\d+)", xprop(s, "-id", win, "WM_NORMAL_HINTS"))
    client = client_area(s, win)
    seen = {"workArea": area, "frameExtents": extents, "client": client,
            "minimum": [int(v) for v in minimum.groups()] if minimum else None}
    what += " " + " ".join("%s=%s" % kv for kv in seen.items())
    if area[1] + area[3] != panel_top:
        raise Failure(what + ": the work area does not leave out the panel")
    if len(extents) != 4 or extents[2] <= 0:
        raise Failure(what + ": no title bar")
    left, right, top, bottom = extents
    frame = [client[0] - left, client[1] - top, client[2] + left + right, client[3] + top + bottom]
    if not minimum or seen["minimum"][0] > area[2] - left - right or seen["minimum"][1] > area[3] - top - bottom:
        raise Failure(what + ": the window asks more than the work area less its frame")
    if not maximized_state(s, win):
        raise Failure(what + ": not maximized (%s)" % wm_state(s, win).strip())
    if not inside(client, area) or not inside(frame, area):
        raise Failure(what + ": the window reaches past the work area")
    return seen


def screen_fits(probe, root, run_dir, env, screen, panel=None):
    """The probe's window on one screen; with a panel, on the desktop (frame and panel)."""
    width, height, scale, as_drawn = screen
    name = "%dx%d@%s%s" % (width, height, scale, " desktop" if panel else "")
    s = e2e.Session(os.path.join(root, name.replace(" ", "-")), (width, height))
    os.makedirs(s.root, exist_ok=True)
    penv = dict(env, DISPLAY=s.display, QT_SCALE_FACTOR=scale)
    seen = {}

    def body():
        dock = None
        if panel:
            dock = subprocess.Popen([panel, str(PANEL)], env=penv, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        try:
            if dock and not wait_until(lambda: work_area(s)[3:4] == [height - PANEL], 10, 0.05):
                raise Failure("%s: the panel reserves no space (%s)" % (name, work_area(s)))
            p = subprocess.Popen([probe, "--hold"], cwd=run_dir, env=penv, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                lines = probe_line(p, 90).splitlines()
                if not lines:
                    raise Failure("%s: the probe said nothing" % name)
                f = fields(lines[-1])
                seen.update(f)
                what = "%s: %s" % (name, lines[-1])
                if f.get("maximized") != "true":
                    raise Failure(what + ": not maximized")
                room = f["available"]
                if not inside(f["window"], room):
                    raise Failure(what + ": the window reaches past the screen's available area")
                if f.get("commitVisible") != "true" or not inside(f["commit"], room):
                    raise Failure(what + ": the Commit button is not on the screen")
                if not inside(f["status"], room) or not inside(f["message"], room):
                    raise Failure(what + ": the status bar or its message is not on the screen")
                if int(f["rows"]) < 5:
                    raise Failure(what + ": fewer than five history rows in sight")
                if as_drawn and not 450 <= int(f["pane"]) <= 550:
                    raise Failure(what + ": the commit pane left its drawn height")
                if panel:
                    seen.update(check_desktop(s, what, f["id"], height - PANEL))
            finally:
                p.stdin.close()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        finally:
            if dock:
                dock.terminate()
                dock.wait()

    ok = window.under_openbox(s, DESKTOP_RC if panel else RC, penv, s.root, run_dir, body)
    if ok:
        print("%s fits: %s" % (name, " ".join("%s=%s" % kv for kv in seen.items())), flush=True)
    return ok


def main():
    args = sys.argv[1:]
    probe = panel = None
    if "--probe" in args:
        i = args.index("--probe")
        probe = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    if "--panel" in args:
        i = args.index("--panel")
        panel = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    if len(args) not in (1, 2):
        print(__doc__)
        return 2
    sys.argv = [sys.argv[0]] + args
    for tool in (e2e.XDOTOOL, e2e.IMPORT, e2e.XVFB, window.OPENBOX, XPROP) + ((XWININFO,) if panel else ()):
        if not os.access(tool, os.X_OK):
            print("skipped: %s is missing" % tool)
            return 0
    starts = int(sys.argv[2]) if len(sys.argv) == 3 else STARTS
    root = tempfile.mkdtemp(prefix="quilbern-maximized-")
    home = os.path.join(root, "home")
    run_dir = os.path.join(root, "run")
    os.makedirs(home)
    os.makedirs(run_dir)
    env = dict(fixture.git_env(home), QUILBERN_SETTINGS=os.path.join(run_dir, "settings.ini"))
    env.pop("QT_QPA_PLATFORM", None)
    # A saved tab: its history arrives while the window manager is still
    # answering, and the tab bar and the history grow the window's minimum size.
    repo = os.path.join(root, "proj")
    os.makedirs(repo)
    g = fixture.Git(repo, dict(env))
    g("init", "-q", "-b", "main")
    g("config", "user.name", "Test Author")
    g("config", "user.email", "author@example.com")
    for i in range(12):
        g.commit("file.txt", "%d\n" % i, "commit %d" % i)
    # Uncommitted work: its row shows the Commit button.
    with open(os.path.join(repo, "file.txt"), "w") as f:
        f.write("edited\n")
    with open(os.path.join(run_dir, "settings.ini"), "w") as f:
        f.write("[tabs]\ntab_0_path=%s\ntab_0_name=proj\nselected_tab=0\n" % repo)
    s = e2e.Session(root)
    s.binary = os.path.abspath(sys.argv[1])
    env["DISPLAY"] = s.display
    s.out = open(os.path.join(run_dir, "out.txt"), "ab")
    began = time.time()

    def all_starts():
        for n in range(1, starts + 1):
            one_start(s, run_dir, env, n)

    if not window.under_openbox(s, RC, env, root, run_dir, all_starts):
        return 1
    print("all %d starts maximized (%.0f s)" % (starts, time.time() - began), flush=True)
    if probe:
        failed = [sc for sc in SCREENS if not screen_fits(probe, root, run_dir, env, sc)]
        if panel:
            failed += [sc for sc in DESKTOP_SCREENS if not screen_fits(probe, root, run_dir, env, sc, panel)]
        if failed:
            return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
