#!/usr/bin/python3
"""The whole client driven as a user drives it: the real Quilbern binary in a
real X server (Xvfb), real input through xdotool, and every step checked on
screen (ImageMagick screenshots), in "logfile", in "settings.ini" and with git.

Usage: e2e_client.py <path to Quilbern>
Screenshots and the working folder of a failed run are kept and printed;
QUILBERN_E2E_KEEP=1 keeps them after a passing run too."""
import base64
import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402

XDOTOOL = "/usr/bin/xdotool"
IMPORT = "/usr/bin/import"
XVFB = "/usr/bin/Xvfb"
WIDTH, HEIGHT = 1600, 1000

# Places in the 1600x1000 window (the layout of the main window's grid).
ROW0_Y = 127            # centre of the first history row
ROW_H = 30              # history row height
GRAPH_X = (330, 525)    # graph column
COMMIT_X = (530, 620)   # short hash column
DESC_X = (632, 1225)    # description column with the labels
SIDE = (24, 95, 295, 600)          # side tree: x0, y0, x1, y1
MESSAGE = (332, 535, 722, 920)     # header / message box
STAGED = (740, 536, 1140, 732)     # staged file tree
UNSTAGED = (740, 749, 1140, 945)   # unstaged file tree
ALLFILES = (740, 540, 1140, 945)   # the single tree of a commit's files
DIFF = (1168, 585, 1560, 925)      # diff lines
COMMIT_BUTTON = (527, 940)
RECENT = (262, 90, 350, 128)       # entries of the File > Recent repositories submenu


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)
    print("ok   " + what, flush=True)


class Shot:
    """One screenshot of the root window, read from ImageMagick's PPM output."""

    def __init__(self, display, save=None):
        data = subprocess.run([IMPORT, "-display", display, "-window", "root", "-depth", "8", "ppm:-"],
                              stdout=subprocess.PIPE, check=True).stdout
        parts = data.split(b"\n", 3) if data.startswith(b"P6\n") else None
        if not parts:
            raise Failure("screenshot unreadable")
        self.w, self.h = (int(v) for v in parts[1].split())
        self.pix = parts[3]
        if save:
            with open(save, "wb") as f:
                f.write(data)

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return self.pix[i], self.pix[i + 1], self.pix[i + 2]

    def count(self, box, test):
        x0, y0, x1, y1 = box
        n = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                if test(*self.at(x, y)):
                    n += 1
        return n

    def text_bands(self, box, test=None):
        """Centres of the horizontal bands of ink (text lines, icons, a selected
        row) on the white ground of a box."""
        x0, y0, x1, y1 = box
        bands, start = [], None
        for y in range(y0, y1):
            dark = any((test or is_ink)(*self.at(x, y)) for x in range(x0, x1))
            if dark and start is None:
                start = y
            elif not dark and start is not None:
                if y - start >= 4:   # thinner marks are lines or arrows, not text
                    bands.append((start + y) // 2)
                start = None
        if start is not None:
            bands.append((start + y1) // 2)
        return bands


def is_dark(r, g, b):
    return r + g + b < 300


def is_ink(r, g, b):
    return min(r, g, b) < 200


def is_selection(r, g, b):
    return b > 150 and r < 90


def is_vivid(r, g, b):
    return max(r, g, b) - min(r, g, b) > 90


def is_green(r, g, b):
    return g > 150 and r < 120 and b < 120


def is_label_red(r, g, b):
    return r > 170 and g < 90 and b < 90


def row_y(i):
    return ROW0_Y + ROW_H * i


def rows_shown(shot, limit=14):
    """Number of history rows whose hash column holds text (dark, or light on the selection)."""
    n = 0
    for i in range(limit):
        box = (COMMIT_X[0], row_y(i) - 8, COMMIT_X[1], row_y(i) + 8)
        if shot.count(box, lambda r, g, b: is_dark(r, g, b) or (b > 150 and r < 90)) == 0:
            break
        n += 1
    return n


class Session:
    """One Xvfb server and the tools that drive it."""

    def __init__(self, root, size=(WIDTH, HEIGHT)):
        self.root = root
        self.shots = 0
        for n in range(140, 240):
            if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
                self.display = ":%d" % n
                break
        self.xvfb = subprocess.Popen([XVFB, self.display, "-screen", "0", "%dx%dx24" % size,
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sock = "/tmp/.X11-unix/X" + self.display[1:]
        deadline = time.time() + 30
        while not os.path.exists(sock):
            if time.time() > deadline or self.xvfb.poll() is not None:
                raise Failure("Xvfb did not start on " + self.display)
            time.sleep(0.05)
        self.app = None

    def xdo(self, *args):
        r = subprocess.run([XDOTOOL, *[str(a) for a in args]], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=self.display))
        return r.stdout.decode(errors="replace").strip()

    def click(self, x, y, button=1):
        self.xdo("mousemove", x, y)
        time.sleep(0.05)
        self.xdo("click", button)

    def type(self, text):
        self.xdo("type", "--delay", "15", text)

    def key(self, *keys):
        self.xdo("key", *keys)

    def shot(self, name):
        self.shots += 1
        return Shot(self.display, os.path.join(self.root, "%02d-%s.ppm" % (self.shots, name)))

    def settled(self, name, timeout=30):
        """A screenshot once the history's lane animation has come to rest: the
        graph column the same in three pictures in a row."""
        box = (GRAPH_X[0], ROW0_Y - 15, GRAPH_X[1], ROW0_Y + 15 * ROW_H)
        last = None
        same = 0
        deadline = time.time() + timeout
        while True:
            shot = Shot(self.display)
            x0, y0, x1, y1 = box
            crop = b"".join(shot.pix[(y * shot.w + x0) * 3:(y * shot.w + x1) * 3] for y in range(y0, y1))
            same = same + 1 if crop == last else 0
            if same >= 2 or time.time() > deadline:
                return self.shot(name)
            last = crop
            time.sleep(0.7)   # longer than the slowest animation tick

    def windows(self, name):
        out = self.xdo("search", "--onlyvisible", "--name", name)
        return [w for w in out.split() if w]

    def geometry(self, win):
        pos = size = None
        for line in self.xdo("getwindowgeometry", win).splitlines():
            line = line.strip()
            if line.startswith("Position:"):
                pos = [int(v) for v in line.split()[1].split(",")]
            if line.startswith("Geometry:"):
                size = [int(v) for v in line.split()[1].split("x")]
        return pos, size

    def wait_window(self, name, timeout=15, min_width=100):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for w in self.windows(name):
                pos, size = self.geometry(w)
                if size and size[0] >= min_width:
                    return w, pos, size
            if self.app is not None and self.app.poll() is not None:
                raise Failure("Quilbern ended while waiting for window " + name)
            time.sleep(0.1)
        raise Failure("no window " + name)

    def start_client(self, run_dir, env):
        env = dict(env, DISPLAY=self.display, QUILBERN_SETTINGS=os.path.join(run_dir, "settings.ini"))
        env.pop("QT_QPA_PLATFORM", None)
        self.out = open(os.path.join(run_dir, "out.txt"), "ab")
        self.app = subprocess.Popen([self.binary], cwd=run_dir, env=env, stdout=self.out, stderr=self.out)
        win, _, _ = self.wait_window("^Quilbern", min_width=300)
        # No window manager: the window is sized as a maximized one would be,
        # again until the size holds (the client may still set its own).
        held = 0
        deadline = time.time() + 30
        while held < 3 and time.time() < deadline:
            pos, size = self.geometry(win)
            if size == [WIDTH, HEIGHT] and pos == [0, 0]:
                held += 1
            else:
                held = 0
                self.xdo("windowsize", win, WIDTH, HEIGHT)
                self.xdo("windowmove", win, 0, 0)
            time.sleep(0.3)
        if held < 3:
            raise Failure("the main window does not keep the size %dx%d" % (WIDTH, HEIGHT))
        time.sleep(0.3)
        self.main = win
        return win

    def title(self):
        return self.xdo("getwindowname", self.main)

    def quit_client(self):
        self.click(800, 70)  # the window gets the keyboard
        self.key("ctrl+q")
        try:
            self.app.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("Quilbern did not end after Ctrl+Q")
        self.app = None

    def stop_client(self, timeout=5):
        """Ends the client without its own quit (nothing is saved)."""
        if self.app is not None and self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(timeout)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        self.app = None

    def close(self):
        self.stop_client()
        self.xvfb.terminate()
        try:
            self.xvfb.wait(5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()


def wait_until(cond, timeout, step=0.1):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if cond():
            return True
        time.sleep(step)
    return cond()


def read_log(run_dir):
    try:
        with open(os.path.join(run_dir, "logfile"), encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def read_settings(run_dir):
    cp = configparser.RawConfigParser()
    cp.optionxform = str
    cp.read(os.path.join(run_dir, "settings.ini"), encoding="utf-8")
    return cp


def unquote(v):
    return v[1:-1] if len(v) >= 2 and v[0] == '"' and v[-1] == '"' else v


def open_repository(s, path):
    """File > Open through Ctrl+O and Qt's own folder dialog: the path is typed."""
    s.click(800, 70)
    s.key("ctrl+o")
    win, pos, size = s.wait_window("^Open Repository$")
    time.sleep(0.4)
    s.type(path)
    time.sleep(0.2)
    s.key("Return")
    wait_until(lambda: not s.windows("^Open Repository$"), 30)


GIT_CALLS = None


def git_calls():
    calls = []
    try:
        with open(GIT_CALLS) as f:
            for line in f:
                calls.append([base64.b64decode(a).decode("utf-8", "replace") if a != "-" else ""
                              for a in line.split()])
    except FileNotFoundError:
        pass
    return calls


def option_like_names(calls, names):
    """Calls in which one of the names stands where git reads options: before "--"."""
    bad = []
    for call in calls:
        head = call[:call.index("--")] if "--" in call else call
        if any(n in head for n in names):
            bad.append(call)
    return bad


def history(g):
    return g("log", "--all", "--date-order", "--format=%h").split()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    for tool in (XDOTOOL, IMPORT, XVFB):
        if not os.access(tool, os.X_OK):
            print("skipped: %s is missing" % tool)
            return 0
    root = tempfile.mkdtemp(prefix="quilbern-e2e-")
    home = os.path.join(root, "home")
    run_dir = os.path.join(root, "run")
    os.makedirs(home)
    os.makedirs(run_dir)
    env = fixture.git_env(home)
    project, bare = fixture.make_project(root, env)
    hostile = fixture.make_hostile(root, env)
    # Commits made by the client get a fixed date of their own.
    client_env = dict(env, GIT_AUTHOR_DATE="2024-03-05T09:00:00+0000",
                      GIT_COMMITTER_DATE="2024-03-05T09:00:00+0000")
    # The client finds "git" on its search path: a recorder there notes every
    # argument list before the real git runs.
    bindir = os.path.join(root, "bin")
    os.makedirs(bindir)
    real_git = shutil.which("git")
    global GIT_CALLS
    GIT_CALLS = os.path.join(root, "git-calls.txt")
    with open(os.path.join(bindir, "git"), "w") as f:
        f.write('#!/bin/sh\n'
                'for a in "$@"; do printf "%%s" "$a" | base64 -w0 >> "%s"; printf " " >> "%s"; done\n'
                'echo >> "%s"\n'
                'exec "%s" "$@"\n' % (GIT_CALLS, GIT_CALLS, GIT_CALLS, real_git))
    os.chmod(os.path.join(bindir, "git"), 0o755)
    client_env["PATH"] = bindir + os.pathsep + client_env.get("PATH", "/usr/bin:/bin")
    g = fixture.Git(project, env)
    gb = fixture.Git(bare, env)
    gh = fixture.Git(hostile, env)

    s = Session(root)
    s.binary = binary
    ok = False
    try:
        steps(s, run_dir, client_env, project, hostile, g, gb, gh)
        ok = True
    except Failure as e:
        print("FAIL " + str(e), flush=True)
        print("kept for inspection: " + root)
        log = read_log(run_dir)
        print("--- last lines of logfile")
        print("\n".join(log.splitlines()[-25:]))
    finally:
        s.close()
    if not ok:
        return 1
    if os.environ.get("QUILBERN_E2E_KEEP"):
        print("all steps passed (kept: %s)" % root)
    else:
        shutil.rmtree(root, ignore_errors=True)
        print("all steps passed")
    return 0


def steps(s, run_dir, env, project, hostile, g, gb, gh):
    with open(os.path.join(run_dir, "logfile"), "w") as f:
        f.write("left from an earlier run\n")
    s.start_client(run_dir, env)
    check("left from an earlier run" not in read_log(run_dir), "logfile is emptied at start")

    # 1. File > Open a repository with merges, branches, tags and an origin.
    open_repository(s, project)
    commits = history(g)
    check(wait_until(lambda: "finishedOpenRepo" in read_log(run_dir), 30), "open request completed")
    shot = s.settled("opened")
    check(s.title() == "Quilbern - project", "window title names the repository (%r)" % s.title())
    check(rows_shown(shot) == len(commits), "history shows every commit (%d rows)" % rows_shown(shot))
    lanes = shot.count((GRAPH_X[0], row_y(0) - 15, GRAPH_X[1], row_y(len(commits) - 1) + 15), is_vivid)
    check(lanes > 500, "graph column draws coloured lanes (%d px)" % lanes)
    colours = set()
    for x in range(GRAPH_X[0], GRAPH_X[0] + 60):
        for i in range(len(commits)):
            p = shot.at(x, row_y(i))
            if is_vivid(*p):
                colours.add((p[0] // 64, p[1] // 64, p[2] // 64))
    check(len(colours) >= 3, "lanes in several colours (%d)" % len(colours))
    labelled = [i for i in range(len(commits))
                if shot.count((DESC_X[0], row_y(i) - 10, DESC_X[0] + 150, row_y(i) + 10), is_label_red) > 40]
    want = [commits.index(h) for h in set(g("log", "--all", "--simplify-by-decoration", "--format=%h").split())
            if g("log", "-1", "--format=%D", h).strip()]
    check(sorted(labelled) == sorted(want), "branch and tag labels on the decorated rows %s" % sorted(labelled))
    names = g("for-each-ref", "--format=%(refname:short)", "refs/heads", "refs/remotes", "refs/tags").split()
    names = [n for n in names if n != "origin/HEAD" and n != "origin"]
    bands = shot.text_bands(SIDE)
    # "Branches", "Tags", "Submodules" and one line per name
    check(len(bands) == 3 + len(names), "side tree lists %d branches and tags (%d lines)" % (len(names), len(bands)))

    # 2. Click a commit: header, files and diff.
    notes_commit = g("log", "-1", "--format=%h", "--", "notes.txt").strip()
    s.click(900, row_y(commits.index(notes_commit)))
    check(wait_until(lambda: "finishedCommitLog" in read_log(run_dir), 30), "details of the clicked commit read")
    wait_until(lambda: len(s.shot("commit-clicked").text_bands(MESSAGE)) >= 4
               and len(s.shot("commit-clicked").text_bands(ALLFILES)) == 1, 30)
    shot = s.shot("commit-clicked")
    header = shot.text_bands(MESSAGE)
    check(len(header) >= 4, "commit header and message shown (%d lines)" % len(header))
    files = shot.text_bands(ALLFILES)
    check(len(files) == 1, "its one file listed (%d)" % len(files))
    s.click(820, files[0])
    wait_until(lambda: s.shot("file-clicked").count(DIFF, is_green) > 300, 30)
    shot = s.shot("file-clicked")
    green = shot.count(DIFF, is_green)
    check(green > 300, "its diff shows the added lines (%d px)" % green)

    # 3. Change files outside the client; stage by drag and by line; commit.
    with open(os.path.join(project, "notes.txt"), "w") as f:
        f.write("alpha\nBETA\ngamma\n")
    with open(os.path.join(project, "new.txt"), "w") as f:
        f.write("one\ntwo\n")
    # Reading the changes takes a few git calls, each through the recorder.
    written = time.time()
    wait_until(lambda: rows_shown(s.shot("changed")) == len(commits) + 1, 30, 0.1)
    shot = s.shot("changed")
    check(rows_shown(shot) == len(commits) + 1,
          "the uncommitted row appears (after %.1f s)" % (time.time() - written))
    # The highlighted commit keeps the pane; the uncommitted row, chosen, shows the changes.
    check(len(shot.text_bands(MESSAGE)) >= 4 and len(shot.text_bands(ALLFILES)) == 1,
          "the pane still shows the highlighted commit")
    s.click(900, row_y(0))
    wait_until(lambda: len(s.shot("changed").text_bands(UNSTAGED)) == 2, 30, 0.1)
    shot = s.shot("changed")
    unstaged = shot.text_bands(UNSTAGED)
    check(len(unstaged) == 2, "both changed files are unstaged (%d)" % len(unstaged))
    # notes.txt sorts after new.txt
    s.xdo("mousemove", 820, unstaged[1])
    s.xdo("mousedown", 1)
    time.sleep(0.8)
    for y in range(unstaged[1] - 10, STAGED[1] + 60, -30):
        s.xdo("mousemove", 900, y)
        time.sleep(0.05)
    time.sleep(0.3)
    s.xdo("mouseup", 1)
    check(wait_until(lambda: g("status", "--porcelain").splitlines().count("M  notes.txt") == 1, 30),
          "drag to the staged tree stages notes.txt")
    time.sleep(0.6)
    one_each = lambda sh: len(sh.text_bands(STAGED)) == 1 and len(sh.text_bands(UNSTAGED)) == 1
    wait_until(lambda: one_each(s.shot("dragged")), 30, 0.1)
    shot = s.shot("dragged")
    check(len(shot.text_bands(STAGED)) == 1 and len(shot.text_bands(UNSTAGED)) == 1,
          "one file in each tree after the drag")
    s.click(820, shot.text_bands(UNSTAGED)[0])
    wait_until(lambda: any(is_green(*s.shot("new-file-diff").at(1300, y)) for y in range(DIFF[1], DIFF[3])), 30)
    shot = s.shot("new-file-diff")
    lines = [y for y in range(DIFF[1], DIFF[3]) if is_green(*shot.at(1300, y))]
    check(len(lines) > 0, "the new file's lines show in the diff view")
    first_line = lines[0] + 4
    s.click(1300, first_line)
    time.sleep(0.5)
    s.click(1478, first_line)
    check(wait_until(lambda: g("diff", "--cached", "--", "new.txt").endswith("@@ -0,0 +1 @@\n+one\n"), 30),
          "the line button stages exactly the first line of new.txt")
    # The pane shows the staged line before the message is written.
    check(wait_until(lambda: read_log(run_dir).split("runApplyPatch", 1)[-1].count("displayUncommitted") > 0, 30),
          "the pane refreshes after the line is staged")
    time.sleep(0.5)
    s.click(527, 700)
    time.sleep(0.2)
    s.key("ctrl+a")
    s.type("Stage notes; and one line")
    # A file saved meanwhile refreshes the pane: the message being written stays.
    shown = read_log(run_dir).count("displayUncommitted")
    with open(os.path.join(project, "scratch.txt"), "w") as f:
        f.write("scratch\n")
    check(wait_until(lambda: read_log(run_dir).count("displayUncommitted") > shown, 30),
          "a file saved while the message is written refreshes the pane")
    time.sleep(0.5)
    s.click(*COMMIT_BUTTON)
    check(wait_until(lambda: g("log", "-1", "--format=%s").strip() == "Stage notes; and one line", 30),
          "Commit makes a commit with the typed message")
    check(g("show", "HEAD:new.txt") == "one\n" and g("show", "HEAD:notes.txt") == "alpha\nBETA\ngamma\n",
          "the commit holds the staged file and the staged line")
    # reading the changes leaves untracked files untracked
    check(g("status", "--porcelain").splitlines() == [" M new.txt", "?? scratch.txt"],
          "work tree keeps the unstaged line (%r)" % g("status", "--porcelain"))
    with open(os.path.join(project, "new.txt")) as f:
        check(f.read() == "one\ntwo\n", "new.txt untouched in the work tree")
    commits = history(g)
    wait_until(lambda: rows_shown(s.settled("committed")) == len(commits) + 1, 30)
    shot = s.settled("committed")
    check(rows_shown(shot) == len(commits) + 1, "a new row on top, below the uncommitted row")
    new_row = 1
    ring = shot.count((GRAPH_X[0], row_y(new_row) - 8, GRAPH_X[0] + 40, row_y(new_row) + 8), is_vivid)
    centre = shot.at(GRAPH_X[0] + 15, row_y(new_row))
    check(ring > 20 and not is_vivid(*centre), "HEAD mark (open circle) on the new row")

    # 4. Right-click the new row: New Tag, then Push.
    head = g("rev-parse", "HEAD").strip()
    y = row_y(new_row)
    s.click(900, y, 3)
    time.sleep(0.6)
    s.click(945, y + 124)          # Tag
    time.sleep(0.6)
    s.click(1090, y + 124)         # New Tag
    win, pos, size = s.wait_window("^New Tag$")
    time.sleep(0.5)
    s.click(pos[0] + 170, pos[1] + 21)
    time.sleep(0.3)
    s.type("v3.0")
    time.sleep(0.3)
    s.click(pos[0] + 209, pos[1] + 48)   # Create
    check(wait_until(lambda: g("tag", "--points-at", "HEAD").split() == ["v3.0"], 30), "New Tag tags the new commit")
    time.sleep(0.8)
    s.click(900, y, 3)
    time.sleep(0.6)
    s.click(945, y + 10)           # Push
    check(wait_until(lambda: gb("rev-parse", "main", check=False).strip() == head, 30),
          "Push brings the commit to origin")
    check(wait_until(lambda: gb("rev-parse", "v3.0^{commit}", check=False).strip() == head, 30),
          "Push brings the tag to origin")

    # 6 (first half). A hostile repository opens in a second tab.
    refs_before = gh("show-ref")
    head_before = gh("rev-parse", "HEAD").strip()
    open_repository(s, hostile)
    check(wait_until(lambda: read_log(run_dir).count("finishedOpenRepo") >= 2, 30), "hostile repository opened")
    time.sleep(1.0)
    hostile_steps(s, run_dir, gh, refs_before, head_before, first=True)

    # 5. Quit with the first tab selected and start again.
    s.click(45, 43)
    wait_until(lambda: s.title() == "Quilbern - project", 30)
    check(s.title() == "Quilbern - project", "first tab selected again")
    s.quit_client()
    st = read_settings(run_dir)
    tabs = dict(st.items("tabs")) if st.has_section("tabs") else {}
    check(tabs.get("tab_0_path") == project and tabs.get("tab_1_path") == hostile, "settings.ini holds both tabs")
    check(tabs.get("selected_tab") == "0", "settings.ini holds the selected tab")
    recent = dict(st.items("last_repositories")) if st.has_section("last_repositories") else {}
    check(project in recent.values() and hostile in recent.values(), "the recent list holds both repositories")

    with open(os.path.join(run_dir, "settings.ini")) as f:
        text = f.read()
    with open(os.path.join(run_dir, "settings.ini"), "w") as f:
        f.write(text.replace("selected_tab=0", "selected_tab=1"))
    s.start_client(run_dir, env)
    check(wait_until(lambda: read_log(run_dir).count("finishedOpenRepo") >= 2, 30), "both tabs reopened at start")
    wait_until(lambda: s.title() == "Quilbern - hostile", 30)
    check(s.title() == "Quilbern - hostile", "the saved selected tab comes back selected (%r)" % s.title())
    s.click(20, 8)                 # File
    time.sleep(0.5)
    s.key("Down", "Down", "Down", "Down", "Right")
    time.sleep(0.5)
    shot = s.shot("recent-menu")
    s.key("Escape", "Escape", "Escape")
    time.sleep(0.3)
    # the highlighted entry is light on blue, the others dark on grey
    entries = shot.text_bands(RECENT, is_dark) + shot.text_bands(RECENT, is_selection)
    check(len(entries) == 2, "File > Recent repositories lists both repositories (%d)" % len(entries))
    hostile_steps(s, run_dir, gh, refs_before, head_before, first=False)
    s.quit_client()
    st = read_settings(run_dir)
    check(st.get("tabs", "selected_tab", fallback="") == "1", "selected tab saved again")


def hostile_steps(s, run_dir, gh, refs_before, head_before, first):
    """Names like options are shown as names and never reach git as options."""
    commits = history(gh)
    shot = s.settled("hostile")
    check(s.title() == "Quilbern - hostile", "hostile tab selected")
    check(rows_shown(shot) == len(commits), "hostile history shows every commit")
    labelled = [i for i in range(len(commits))
                if shot.count((DESC_X[0], row_y(i) - 10, DESC_X[0] + 150, row_y(i) + 10), is_label_red) > 40]
    check(labelled == [0, 1], "the \"--force\" tag and the \"-b\" branch are labelled %s" % labelled)
    bands = shot.text_bands(SIDE)
    # Branches: -b, main; Tags: --force
    check(len(bands) == 3 + 3, "side tree lists the branch \"-b\" and the tag \"--force\" (%d lines)" % len(bands))
    if first:
        hard = gh("log", "-1", "--format=%h", "--", "--hard").strip()
        s.click(900, row_y(commits.index(hard)))
        wait_until(lambda: len(s.shot("hostile-commit").text_bands(ALLFILES)) == 1, 30)
        shot = s.shot("hostile-commit")
        files = shot.text_bands(ALLFILES)
        check(len(files) == 1, "the commit lists the file \"--hard\"")
        s.click(820, files[0])
        wait_until(lambda: s.shot("hostile-diff").count(DIFF, is_green) > 100, 30)
        shot = s.shot("hostile-diff")
        check(shot.count(DIFF, is_green) > 100, "the diff of \"--hard\" shows")
        check("mousePressEvent --hard\n" in read_log(run_dir), "the file tree holds the name \"--hard\" as it is")
        odd = gh("log", "-1", "--format=%h", "--", "été à Zürich.txt").strip()
        s.click(900, row_y(commits.index(odd)))
        wait_until(lambda: "finishedCommitLog" in read_log(run_dir).rsplit("mousePressEvent --hard", 1)[-1]
                   and len(s.shot("hostile-nonascii").text_bands(ALLFILES)) == 1, 30)
        shot = s.shot("hostile-nonascii")
        files = shot.text_bands(ALLFILES)
        check(len(files) == 1, "the commit lists the file with blanks and non-ASCII letters")
        s.click(820, files[0])
        wait_until(lambda: s.shot("hostile-nonascii-diff").count(DIFF, is_green) > 100, 30)
        shot = s.shot("hostile-nonascii-diff")
        check(shot.count(DIFF, is_green) > 100, "its diff shows")
        check("mousePressEvent été à Zürich.txt\n" in read_log(run_dir),
              "the file tree holds the name with blanks and non-ASCII letters unquoted")
        # Removing the "--force" tag from the row's Tag menu is refused.
        y = row_y(0)
        s.click(900, y, 3)
        time.sleep(0.6)
        s.click(945, y + 124)      # Tag
        time.sleep(0.6)
        s.click(1090, y + 124 + 24)  # Remove --force, below New Tag
        wait_until(lambda: "refused tag \"--force\"" in read_log(run_dir).lower(), 30)
        for w in s.windows("Tag"):
            pos, size = s.geometry(w)
            print("note: dialog open at %s %s" % (pos, size))
        s.shot("hostile-remove-tag")
        log = read_log(run_dir)
        check("refused tag \"--force\"" in log.lower(), "removing the tag \"--force\" is refused with a message")
    if first:
        # Checkout of the "-b" branch from its row's menu is refused.
        y = row_y(1)
        s.click(900, y, 3)
        time.sleep(0.6)
        s.shot("hostile-checkout-menu")
        s.click(945, y + 54)       # Checkout -b
        wait_until(lambda: "refused checkout of \"-b\"" in read_log(run_dir).lower(), 30)
        check("refused checkout of \"-b\"" in read_log(run_dir).lower(), "checkout of the branch \"-b\" is refused")
    check(gh("show-ref") == refs_before, "no ref of the hostile repository changed")
    check(gh("rev-parse", "HEAD").strip() == head_before and gh("status", "--porcelain") == "",
          "its HEAD and work tree are untouched")
    log = read_log(run_dir)
    for bad in ("unknown option", "unknown switch", "usage: git"):
        check(bad not in log, "git never complained of an option (%s)" % bad)
    calls = git_calls()
    check(len(calls) > 10, "the client's git calls were recorded (%d)" % len(calls))
    bad = option_like_names(calls, ["--force", "--hard", "-b", "été à Zürich.txt"])
    check(not bad, "no name of the repository ever stood where git reads options %s" % bad[:3])


if __name__ == "__main__":
    sys.exit(main())
