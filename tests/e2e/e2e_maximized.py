#!/usr/bin/python3
"""The main window opens maximized at every start under a real window manager
(openbox on Xvfb): the client is started again and again, and each time its
window must reach the whole screen, say so in _NET_WM_STATE and stay so.

The window manager is told nothing about the client: the maximized state is
the client's own request, whatever the timing of the manager's answers.

Usage: e2e_maximized.py <path to Quilbern> [starts]"""
import os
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


def wm_state(s, win):
    r = subprocess.run([XPROP, "-id", str(win), "_NET_WM_STATE"], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=s.display))
    return r.stdout.decode(errors="replace")


def maximized(s, win):
    state = wm_state(s, win)
    return ("_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state
            and s.geometry(win) == ([0, 0], [e2e.WIDTH, e2e.HEIGHT]))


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


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    for tool in (e2e.XDOTOOL, e2e.IMPORT, e2e.XVFB, window.OPENBOX, XPROP):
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
    for i in range(3):
        g.commit("file.txt", "%d\n" % i, "commit %d" % i)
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
    shutil.rmtree(root, ignore_errors=True)
    print("all %d starts maximized (%.0f s)" % (starts, time.time() - began))
    return 0


if __name__ == "__main__":
    sys.exit(main())
