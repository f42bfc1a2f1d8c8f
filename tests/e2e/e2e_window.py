#!/usr/bin/python3
"""The main window under a real window manager (openbox on Xvfb), driven with
xdotool and checked on screenshots, in "logfile" and with git: long messages
never widen the window, a refusal stays readable, a diverged pull merges and a
refused one shows git's reason, Clean and Reset ask before they destroy work,
edits made outside the client show once the window is active again, a discard
asks first, lines chosen with a gap are staged both, a new repository opens in
a tab that staging then acts on, and a conflict's message outlasts the traces.

Usage: e2e_window.py <path to Quilbern>"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_client as e2e  # noqa: E402
import fixture  # noqa: E402
from e2e_client import Failure, check, wait_until, read_log, row_y, rows_shown  # noqa: E402

OPENBOX = "/usr/bin/openbox"
STATUS = (10, 975, 1200, 995)      # the status bar's message
MAGENTA = lambda r, g, b: r > 100 and b > 100 and g < 60 and abs(r - b) < 40  # noqa: E731

# The window manager maximizes the main window and draws no frame, so the
# client area is the whole 1600x1000 screen, as in the run without one.
RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <applications>
    <application class="*" type="normal"><decor>no</decor><maximized>yes</maximized></application>
  </applications>
</openbox_config>
"""


def start(s, run_dir, env):
    env = dict(env, DISPLAY=s.display, QUILBERN_SETTINGS=os.path.join(run_dir, "settings.ini"))
    env.pop("QT_QPA_PLATFORM", None)
    s.out = open(os.path.join(run_dir, "out.txt"), "ab")
    s.app = subprocess.Popen([s.binary], cwd=run_dir, env=env, stdout=s.out, stderr=s.out)
    win, _, _ = s.wait_window("^Quilbern", min_width=300)
    check(wait_until(lambda: s.geometry(win) == ([0, 0], [e2e.WIDTH, e2e.HEIGHT]), 30),
          "the window manager maximizes the main window (%s)" % (s.geometry(win),))
    time.sleep(0.5)
    s.main = win
    return win


def width(s):
    return s.geometry(s.main)[1][0]


def menu_entry(s, row, downs):
    """Right-click a history row and choose its menu entry by the keyboard."""
    y = row_y(row)
    before = set(s.xdo("search", "--onlyvisible", "--class", "Quilbern").split())
    popup = lambda: set(s.xdo("search", "--onlyvisible", "--class", "Quilbern").split()) - before  # noqa: E731
    # A refresh of many files may keep the client busy for a while: the menu comes when it is done.
    for attempt in range(3):
        s.click(900, y, 3)
        if wait_until(popup, 10):
            break
        s.key("Escape")
    check(popup(), "the row's menu opens")
    time.sleep(0.4)
    for _ in range(downs):
        s.key("Down")
        time.sleep(0.05)
    time.sleep(0.2)
    s.shot("menu-%d" % downs)
    s.key("Return")


def drag_to_staged(s, x, y0, staged, hold=0.8, step=30, pause=0.05, wait=15):
    """Press and hold on an unstaged row, drag it up to the staged tree."""
    for attempt in range(3):   # a press while the tree is rebuilt starts no drag: press again
        s.xdo("mousemove", x, y0)
        s.xdo("mousedown", 1)
        time.sleep(hold)
        for y in range(y0 - 10, e2e.STAGED[1] + 60, -step):
            s.xdo("mousemove", 900, y)
            time.sleep(pause)
        time.sleep(pause * 6)
        s.xdo("mouseup", 1)
        if wait_until(staged, wait):
            return


RESET, CLEAN, PULL = 4, 5, 2   # Push, Pull, Checkout, Reset, Clean


def answer(s, title, confirm):
    win, pos, size = s.wait_window("^%s$" % title, timeout=30, min_width=50)
    time.sleep(0.4)
    s.xdo("windowactivate", "--sync", win)
    time.sleep(0.2)
    s.key("alt+" + title[0].lower() if confirm else "Escape")
    check(wait_until(lambda: not s.windows("^%s$" % title), 30), "the %s question closes" % title)


def under_openbox(s, rc_text, env, root, run_dir, body):
    """Runs body() with openbox, configured by rc_text, managing the session's
    display; a failure is printed and the folder kept. True when body passed."""
    rc = os.path.join(root, "rc.xml")
    with open(rc, "w") as f:
        f.write(rc_text)
    wm = subprocess.Popen([OPENBOX, "--config-file", rc], env=dict(env, DISPLAY=s.display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        if wm.poll() is not None:
            raise Failure("openbox did not start")
        body()
        return True
    except Failure as e:
        print("FAIL " + str(e), flush=True)
        print("kept for inspection: " + root)
        print("\n".join(read_log(run_dir).splitlines()[-25:])[-6000:])
        return False
    finally:
        s.close()
        wm.terminate()
        try:
            wm.wait(5)
        except subprocess.TimeoutExpired:
            wm.kill()


def steps(s, run_dir, env, project, g, other, fresh, clash):
    start(s, run_dir, env)
    e2e.open_repository(s, project)
    check(wait_until(lambda: "finishedOpenRepo" in read_log(run_dir), 30), "repository opened")
    s.settled("opened")
    wide = width(s)
    check(wide == e2e.WIDTH, "the window fills the screen's width (%d)" % wide)
    commits = e2e.history(g)

    # 1. Drag a folder of 2,000 new files to the staged tree.
    os.makedirs(os.path.join(project, "many"))
    for i in range(2000):
        with open(os.path.join(project, "many", "file-%04d.txt" % i), "w") as f:
            f.write("%d\n" % i)
    check(wait_until(lambda: rows_shown(s.shot("many")) == len(commits) + 1, 30), "the uncommitted row appears")
    wait_until(lambda: len(s.shot("many-listed").text_bands(e2e.UNSTAGED)) >= 1, 30)
    shot = s.shot("many-listed")
    bands = shot.text_bands(e2e.UNSTAGED)
    check(len(bands) >= 1, "the folder is listed unstaged")
    staged = lambda: g("diff", "--cached", "--name-only").count("\n") == 2000  # noqa: E731
    drag_to_staged(s, 800, bands[0], staged, hold=1.2, step=20, pause=0.08, wait=30)
    check(staged(), "the drag stages the 2,000 files")
    longest = max(len(line) for line in read_log(run_dir).splitlines())
    check(longest > 20000, "the press logged every name (%d characters)" % longest)
    time.sleep(1.0)
    check(width(s) == wide, "the window keeps its width after the drag (%d)" % width(s))

    # 2. Pull of a diverged branch over 2,000 staged files: git refuses, and its
    # whole reason (every name) is logged and shown, the window as wide as before.
    head = g("rev-parse", "HEAD").strip()
    menu_entry(s, 1, PULL)
    check(wait_until(lambda: "Merge with strategy ort failed" in read_log(run_dir), 30),
          "the pull over staged files is refused with git's reason")
    refusal = [line for line in read_log(run_dir).splitlines() if "would be overwritten by merge" in line]
    # (git itself cuts its one error message at 4,095 characters)
    check(len(refusal) == 1 and "[warning] Error: " in refusal[0] and "many/file-0200.txt" in refusal[0]
          and "Merge with strategy ort failed" in refusal[0], "git's reason is logged whole, at warning level")
    check("reconcile divergent branches" not in read_log(run_dir), "git is not left asking how to reconcile")
    check(s.shot("pull-refused").count(STATUS, MAGENTA) > 30, "the refusal shows in the status bar")
    check(g("rev-parse", "HEAD").strip() == head and staged(), "the refused pull changes nothing")
    time.sleep(1.0)
    check(width(s) == wide, "the window keeps its width after the pull (%d)" % width(s))

    # The pull's right-click highlighted row 1, whose commit the pane shows: back to the uncommitted row.
    check(len(s.shot("after-pull").text_bands(e2e.MESSAGE)) >= 4, "the pane shows the right-clicked commit")
    s.click(900, row_y(0))
    time.sleep(1.0)
    # 3. Commit on the untouched box: the pane's header is no message, nothing is committed.
    head = g("rev-parse", "HEAD").strip()
    s.click(*e2e.COMMIT_BUTTON)
    check(wait_until(lambda: "write a commit message first" in read_log(run_dir), 30),
          "Commit on the untouched box asks for a message")
    check(g("rev-parse", "HEAD").strip() == head, "and commits nothing")
    # Commit with an empty message: the refusal is still readable a second later.
    time.sleep(5.5)   # earlier messages have had their time
    s.click(527, 700)
    time.sleep(0.2)
    s.key("ctrl+a")
    s.key("Delete")
    time.sleep(0.2)
    check(s.shot("before-commit").count(STATUS, MAGENTA) == 0, "no warning shown before the commit")
    s.click(*e2e.COMMIT_BUTTON)
    check(wait_until(lambda: "Commit refused" in read_log(run_dir), 30), "the empty commit is refused")
    s.click(900, row_y(0))   # the uncommitted row again: its traces follow the refusal
    time.sleep(1.0)
    log = read_log(run_dir).split("Commit refused", 1)[1]
    check("[debug]" in log or "[git]" in log, "lower-level messages followed the refusal")
    check(s.shot("refused").count(STATUS, MAGENTA) > 30, "\"Commit refused\" still shows a second later")

    # 4. Clean, cancelled and then confirmed.
    with open(os.path.join(project, ".env"), "w") as f:
        f.write("SECRET=1\n")
    os.makedirs(os.path.join(project, "build"))
    with open(os.path.join(project, "build", "out.o"), "w") as f:
        f.write("object\n")
    with open(os.path.join(project, "README.txt"), "a") as f:
        f.write("edited\n")
    time.sleep(1.5)
    status = g("status", "--porcelain", "--ignored")
    head = g("rev-parse", "HEAD").strip()
    menu_entry(s, 1, CLEAN)
    answer(s, "Clean", False)
    time.sleep(1.0)
    check(g("status", "--porcelain", "--ignored") == status and g("rev-parse", "HEAD").strip() == head,
          "Clean cancelled changes nothing")
    menu_entry(s, 1, CLEAN)
    answer(s, "Clean", True)
    check(wait_until(lambda: g("status", "--porcelain", "--ignored") == "", 30),
          "Clean confirmed removes edits, staged, untracked and ignored files")
    check(g("rev-parse", "HEAD").strip() == head, "Clean keeps HEAD")
    commits = e2e.history(g)
    check(wait_until(lambda: rows_shown(s.settled("cleaned")) == len(commits), 30),
          "after Clean the uncommitted row is gone")
    shot = s.shot("cleaned-pane")
    # The menu's row, HEAD, stays highlighted: the pane lists its files, none of the deleted ones.
    head_files = g("show", "--name-only", "--format=", "HEAD").split()
    check(len(shot.text_bands(e2e.ALLFILES)) == len(head_files) and len(shot.text_bands(e2e.MESSAGE)) >= 4,
          "the staging pane lists no deleted file, only the highlighted commit's %s" % head_files)

    pull_merges(s, run_dir, g)
    commits = e2e.history(g)
    head = g("rev-parse", "HEAD").strip()

    # 5. Reset to the second row, cancelled and then confirmed.
    with open(os.path.join(project, "notes.txt"), "a") as f:
        f.write("unsaved work\n")
    time.sleep(1.5)
    target = commits[1]
    status = g("status", "--porcelain")
    menu_entry(s, 2, RESET)      # row 0 is the uncommitted row
    answer(s, "Reset", False)
    time.sleep(1.0)
    check(g("rev-parse", "HEAD").strip() == head and g("status", "--porcelain") == status,
          "Reset cancelled changes nothing")
    menu_entry(s, 2, RESET)
    answer(s, "Reset", True)
    check(wait_until(lambda: g("rev-parse", "--short", "HEAD").strip() == target, 30),
          "Reset confirmed moves the branch")
    check(g("status", "--porcelain") == "", "and drops the edits")

    # 6. An in-place edit in a subfolder, made in another program.
    commits = e2e.history(g)
    time.sleep(1.5)
    check(rows_shown(s.settled("reset")) == len(commits), "no uncommitted row after the reset")
    with open(os.path.join(project, "src", "main.c"), "a") as f:
        f.write("/* edited elsewhere */\n")
    time.sleep(1.5)
    check(rows_shown(s.shot("edited-unseen")) == len(commits), "the folder watcher does not see the edit")
    s.xdo("windowminimize", "--sync", s.main)
    time.sleep(0.5)
    s.xdo("windowactivate", "--sync", s.main)
    check(wait_until(lambda: rows_shown(s.shot("activated")) == len(commits) + 1, 30),
          "the uncommitted row shows once the window is active again")

    # 7. A commit, a branch and a tag made in a terminal while the window is away.
    side = lambda name: len(s.shot(name).text_bands(e2e.SIDE))  # noqa: E731
    listed = side("side-before")
    # The table may be full: a new top commit shows as every row one lower.
    top = hash_text(s.settled("before-terminal"), 1)
    s.xdo("windowminimize", "--sync", s.main)
    time.sleep(0.5)
    g.commit("terminal.txt", "from a terminal\n", "Made in a terminal")
    g("branch", "from-terminal")
    g("tag", "t-terminal")
    s.xdo("windowactivate", "--sync", s.main)
    commits = e2e.history(g)
    check(wait_until(lambda: hash_text(s.shot("terminal"), 2) == top and hash_text(s.shot("terminal"), 1) != top, 30),
          "the commit made in a terminal shows once the window is active again")
    check(wait_until(lambda: labelled_rows(s, len(commits) + 1) == decorated(g, commits, 1), 30),
          "its branch and tag labels show on their rows (%s)" % labelled_rows(s, len(commits) + 1))
    check(wait_until(lambda: side("side-terminal") == listed + 2, 30), "the side tree lists the new branch and tag")

    # 8. The same with the window left alone: the watcher sees git's own folders.
    root_commit = g("rev-list", "--max-parents=0", "HEAD").split()[0]
    # The table is full now: a new top commit shows as every row one lower.
    top = hash_text(s.settled("before-watched"), 1)
    g.commit("terminal.txt", "again\n", "Made in a terminal again")
    g("branch", "zz-terminal", root_commit)
    g("tag", "t-terminal-2")
    commits = e2e.history(g)
    moved = lambda: hash_text(s.shot("watched"), 2) == top and hash_text(s.shot("watched"), 1) != top  # noqa: E731
    check(wait_until(moved, 30), "a commit made in a terminal shows without activation, within the watcher's delay")
    check(wait_until(lambda: labelled_rows(s, VISIBLE) == decorated(g, commits, 1), 30),
          "and its labels (%s)" % labelled_rows(s, VISIBLE))
    check(wait_until(lambda: side("side-watched") == listed + 4, 30), "the side tree lists the second branch and tag")

    # 9. A branch removed from the side tree leaves it. zz-terminal stands on
    # the oldest row: the last branch listed, just above "Tags".
    branches = len(g("for-each-ref", "--format=%(refname)", "refs/heads", "refs/remotes").split())
    bands = s.shot("side-full").text_bands(e2e.SIDE)
    y = bands[branches]
    before = set(s.xdo("search", "--onlyvisible", "--class", "Quilbern").split())
    s.click(80, y, 3)
    check(wait_until(lambda: set(s.xdo("search", "--onlyvisible", "--class", "Quilbern").split()) - before, 30),
          "the branch's menu opens")
    time.sleep(0.4)
    s.key("Down")
    time.sleep(0.05)
    s.key("Down")
    time.sleep(0.2)
    s.key("Return")
    win, pos, size = s.wait_window("^Remove Branch$", timeout=30, min_width=50)
    time.sleep(0.6)
    pos, size = s.geometry(win)
    s.shot("remove-branch")
    # "Remove" is the dialog's bottom right button.
    s.xdo("mousemove", "--window", win, size[0] - 50, size[1] - 22)
    time.sleep(0.05)
    s.xdo("click", 1)
    check(wait_until(lambda: "zz-terminal" not in g("branch", "--list"), 30),
          "Remove deletes the branch (dialog at %s, %s)" % (pos, size))
    check(wait_until(lambda: side("side-removed") == listed + 3, 30), "the removed branch leaves the side tree")

    # 10. Discard of lines asks first and Cancel keeps the file; lines chosen with
    # a gap between them are staged, both and nothing between.
    base = g("show", "HEAD:README.txt").splitlines()
    work = "\n".join(["first added", base[0], "skipped added"] + base[1:] + ["last added"]) + "\n"
    with open(os.path.join(project, "README.txt"), "w") as f:
        f.write(work)
    s.xdo("windowminimize", "--sync", s.main)
    time.sleep(0.5)
    s.xdo("windowactivate", "--sync", s.main)
    time.sleep(1.5)
    s.click(900, row_y(0))
    check(wait_until(lambda: len(s.shot("uncommitted").text_bands(e2e.UNSTAGED)) == 2, 30),
          "src/ and README.txt listed unstaged")
    s.click(820, s.shot("uncommitted").text_bands(e2e.UNSTAGED)[1])   # folders first
    time.sleep(0.8)

    def added_rows():
        shot = s.shot("readme-diff")
        ys = [y for y in range(e2e.DIFF[1], e2e.DIFF[3]) if e2e.is_green(*shot.at(1300, y))]
        bands = []
        for y in ys:
            if bands and y == bands[-1][-1] + 1:
                bands[-1].append(y)
            else:
                bands.append([y])
        return [(b[0] + b[-1]) // 2 for b in bands]

    def choose_first_and_last():
        wait_until(lambda: len(added_rows()) == 3, 30)
        rows = added_rows()
        check(len(rows) == 3, "the three added lines show in the diff (%d)" % len(rows))
        s.click(1300, rows[0])
        time.sleep(0.3)
        s.xdo("keydown", "ctrl")
        s.click(1300, rows[2])
        s.xdo("keyup", "ctrl")
        time.sleep(0.5)
        shot = s.shot("gap-chosen")
        # The line buttons on the first chosen line: discard left, stage right.
        xs = [x for x in range(1380, e2e.DIFF[2] - 5) if any(e2e.is_dark(*shot.at(x, y)) for y in range(rows[0] - 3, rows[0] + 4))]
        clusters = []
        for x in xs:
            if clusters and x - clusters[-1][-1] <= 2:
                clusters[-1].append(x)
            else:
                clusters.append([x])
        check(len(clusters) == 2, "the line buttons show on the first chosen line (%d)" % len(clusters))
        return rows[0], [(c[0] + c[-1]) // 2 for c in clusters]

    y, (discard_x, stage_x) = choose_first_and_last()
    index_before = g("show", ":README.txt")
    s.click(discard_x, y)
    answer(s, "Discard", False)
    time.sleep(1.0)
    with open(os.path.join(project, "README.txt")) as f:
        check(f.read() == work, "Discard cancelled keeps the file as it was")
    check(g("show", ":README.txt") == index_before, "and the index")
    y, (discard_x, stage_x) = choose_first_and_last()
    s.click(stage_x, y)
    want = "\n".join(["first added"] + base + ["last added"]) + "\n"
    check(wait_until(lambda: g("show", ":README.txt") == want, 30),
          "the two lines chosen with a gap are staged, the line between them is not (%r)" % g("show", ":README.txt"))
    with open(os.path.join(project, "README.txt")) as f:
        check(f.read() == work, "the work file keeps every line")
    check(width(s) == wide, "the window kept its width throughout")
    new_repository_is_shown(s, run_dir, g, fresh)
    conflict_message_stays(s, run_dir, fixture.Git(clash, g.env))


def pull_merges(s, run_dir, g):
    """With the tree clean, the diverged pull merges as git did before it asked."""
    time.sleep(5.5)   # earlier messages have had their time
    mine = g("rev-parse", "HEAD").strip()
    theirs = g("rev-parse", "origin/main").strip()
    menu_entry(s, 0, PULL)
    check(wait_until(lambda: g("log", "-1", "--format=%P").split() == [mine, theirs], 30),
          "the diverged pull merges origin's work into the local branch")
    check(os.path.exists(os.path.join(g.path, "other.txt")) and g("status", "--porcelain") == "",
          "the merge brings origin's file and leaves the tree clean")
    commits = e2e.history(g)
    check(wait_until(lambda: rows_shown(s.settled("pulled")) == len(commits), 30),
          "the merge commit shows in the history")
    check(s.shot("pulled-status").count(STATUS, MAGENTA) == 0, "no warning after the pull")


DARKBLUE = lambda r, g, b: b > 100 and r < 50 and g < 50  # noqa: E731


def new_repository_is_shown(s, run_dir, g, fresh):
    """File > New Repository: the new repository opens in a tab of its own and
    staging acts on it, the repository shown; the other tab's index stays."""
    opened = read_log(run_dir).count("finishedOpenRepo")
    s.click(800, 70)
    s.key("ctrl+n")
    s.wait_window("^New repository$", timeout=30)
    time.sleep(0.4)
    s.type(fresh)
    s.key("Return")
    check(wait_until(lambda: os.path.isdir(os.path.join(fresh, ".git")), 30), "New Repository creates it")
    check(wait_until(lambda: read_log(run_dir).count("finishedOpenRepo") > opened, 30)
          and wait_until(lambda: s.title() == "Quilbern - fresh", 30),
          "the new repository opens in its own tab and names the window (%s)" % s.title())
    index = g("diff", "--cached", "--name-only")
    with open(os.path.join(fresh, "hello.txt"), "w") as f:
        f.write("hello\n")
    check(wait_until(lambda: rows_shown(s.shot("fresh-changed")) == 1, 30), "its uncommitted row appears")
    s.click(900, row_y(0))
    check(wait_until(lambda: len(s.shot("fresh-listed").text_bands(e2e.UNSTAGED)) == 1, 30),
          "the new file is listed unstaged")
    band = s.shot("fresh-listed").text_bands(e2e.UNSTAGED)[0]
    fg = fixture.Git(fresh, g.env)
    staged = lambda: fg("diff", "--cached", "--name-only") == "hello.txt\n"  # noqa: E731
    drag_to_staged(s, 820, band, staged)
    check(staged(), "the drag stages hello.txt in the new repository")
    check(g("diff", "--cached", "--name-only") == index, "the other repository's index is untouched")
    check("did not match any files" not in read_log(run_dir), "no staging ran in another repository")


def conflict_message_stays(s, run_dir, gc):
    """A merge that stops on a conflict: its message is still readable once
    traces have followed it into the log file."""
    e2e.open_repository(s, gc.path)
    check(wait_until(lambda: s.title() == "Quilbern - clash", 30), "the clash repository is shown")
    time.sleep(5.5)   # earlier messages have had their time
    MERGE = 8   # Push, Pull, Checkout, Reset, Clean, Tag, Branch, Merge
    menu_entry(s, 1, MERGE)   # main's row; Return opens the submenu on its first entry
    time.sleep(0.4)
    s.shot("merge-menu")
    s.key("Return")   # origin/side
    win, _, _ = s.wait_window("^Merge$", timeout=30, min_width=50)
    time.sleep(0.4)
    s.xdo("windowactivate", "--sync", win)
    time.sleep(0.2)
    s.key("shift+Tab")   # from the branch list back round to the Merge button
    time.sleep(0.2)
    s.key("space")
    message = "Merge with conflicts: resolve them and commit"
    check(wait_until(lambda: message in read_log(run_dir), 30), "the merge stops on the conflict")
    check(gc("status", "--porcelain").startswith("UU a.txt"), "a.txt waits to be resolved")
    after = lambda: read_log(run_dir).split(message, 1)[1]  # noqa: E731
    check(wait_until(lambda: after().count("[debug]") >= 3, 30), "the traces go on, into the log file only")
    check(s.shot("conflict-traced").count(STATUS, DARKBLUE) > 30, "the conflict message is still shown after them")


def make_clash(root, env):
    """main and origin/side both change a.txt; origin/side is the newest row."""
    bare = os.path.join(root, "clash.git")
    work = os.path.join(root, "clash")
    os.makedirs(bare)
    fixture.Git(bare, env)("init", "-q", "--bare", "-b", "main")
    subprocess.run(["git", "clone", "-q", "--", bare, work], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    c = fixture.Git(work, dict(env))
    c("config", "user.name", "Test Author")
    c("config", "user.email", "author@example.com")
    c("checkout", "-q", "-b", "main")
    c.commit("a.txt", "base\n", "Base")
    c.commit("a.txt", "main's line\n", "Main's line")
    c("push", "-q", "origin", "main")
    c("checkout", "-q", "--detach", "HEAD~1")
    c.commit("a.txt", "side's line\n", "Side's line")
    c("push", "-q", "origin", "HEAD:refs/heads/side")
    c("checkout", "-q", "main")
    c("fetch", "-q", "origin")
    return work


VISIBLE = 12   # table rows shown whole


def hash_text(shot, row):
    """The pixels of a row's commit column."""
    x0, x1 = e2e.COMMIT_X
    y0, y1 = row_y(row) - 8, row_y(row) + 8
    return b"".join(shot.pix[(y * shot.w + x0) * 3:(y * shot.w + x1) * 3] for y in range(y0, y1))


def labelled_rows(s, count):
    shot = s.shot("labels")
    return [i for i in range(min(count, VISIBLE))
            if shot.count((e2e.DESC_X[0], row_y(i) - 10, e2e.DESC_X[0] + 150, row_y(i) + 10), e2e.is_label_red) > 40]


def decorated(g, commits, first_row):
    """The table rows (from first_row on) whose commits carry a branch or tag."""
    refs = set(g("for-each-ref", "--format=%(objectname:short) %(*objectname:short)").split())
    return [first_row + i for i, c in enumerate(commits) if c in refs and first_row + i < VISIBLE]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for tool in (e2e.XDOTOOL, e2e.IMPORT, e2e.XVFB, OPENBOX):
        if not os.access(tool, os.X_OK):
            print("skipped: %s is missing" % tool)
            return 0
    root = tempfile.mkdtemp(prefix="quilbern-window-")
    home = os.path.join(root, "home")
    run_dir = os.path.join(root, "run")
    os.makedirs(home)
    os.makedirs(run_dir)
    env = fixture.git_env(home)
    project, bare = fixture.make_project(root, env)
    g = fixture.Git(project, env)
    # origin's main moves on while the local main gets a commit of its own: diverged.
    other = os.path.join(root, "other")
    subprocess.run(["git", "clone", "-q", "--", bare, other], env=env, check=True)
    go = fixture.Git(other, dict(env))
    go("config", "user.name", "Other")
    go("config", "user.email", "other@example.com")
    go.commit("other.txt", "other\n", "Remote work")
    go("push", "-q", "origin", "main")
    g.commit("local.txt", "local\n", "Local work")
    g.commit(".gitignore", ".env\nbuild/\n", "Ignore local files")
    g("fetch", "-q", "origin")
    fresh = os.path.join(root, "fresh")
    os.makedirs(fresh)
    clash = make_clash(root, env)
    client_env = dict(env, GIT_AUTHOR_DATE="2024-03-05T09:00:00+0000",
                      GIT_COMMITTER_DATE="2024-03-05T09:00:00+0000")
    s = e2e.Session(root)
    s.binary = os.path.abspath(sys.argv[1])
    if not under_openbox(s, RC, env, root, run_dir,
                         lambda: steps(s, run_dir, client_env, project, g, other, fresh, clash)):
        return 1
    shutil.rmtree(root, ignore_errors=True)
    print("all steps passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
