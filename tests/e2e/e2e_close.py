#!/usr/bin/python3
"""The real Quilbern closed while it reads a tree whose status is slow: the
process ends within two seconds of Ctrl+Q, and the git it ran ends with it,
children included (a status that runs a child of its own, as git does for a
submodule or an fsmonitor hook).

Usage: e2e_close.py <path to Quilbern>"""
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_client as e2e  # noqa: E402
import fixture  # noqa: E402
from e2e_client import Failure, check, wait_until  # noqa: E402


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ValueError, IndexError):
        return False


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    for tool in (e2e.XDOTOOL, e2e.XVFB):
        if not os.access(tool, os.X_OK):
            print("skipped: %s is missing" % tool)
            return 0
    root = tempfile.mkdtemp(prefix="quilbern-e2e-close-")
    home = os.path.join(root, "home")
    run_dir = os.path.join(root, "run")
    repo = os.path.join(root, "slow")
    for d in (home, run_dir, repo):
        os.makedirs(d)
    env = fixture.git_env(home)
    g = fixture.Git(repo, env)
    g("init", "-q", "-b", "main")
    g.write("file.txt", "one\n")
    g("add", "file.txt")
    g("commit", "-q", "-m", "first")
    g.write("file.txt", "two\n")
    with open(os.path.join(run_dir, "settings.ini"), "w") as f:
        f.write("[tabs]\ntab_0_path=%s\ntab_0_name=slow\nselected_tab=0\n" % repo)

    # A git whose status waits in a child of its own while the hold file is there.
    hold = os.path.join(root, "hold")
    child = os.path.join(root, "child.pid")
    bindir = os.path.join(root, "bin")
    os.makedirs(bindir)
    with open(os.path.join(bindir, "git"), "w") as f:
        f.write('#!/bin/sh\n'
                'for a in "$@"; do\n'
                '  if [ "$a" = status ] && [ -e "%s" ]; then\n'
                '    sh -c \'echo $$ > "%s"; n=0; while [ -e "%s" ] && [ $n -lt 1500 ]; do sleep 0.02; '
                'n=$((n+1)); done\'\n'
                '    break\n'
                '  fi\n'
                'done\n'
                'exec "%s" "$@"\n' % (hold, child, hold, shutil.which("git")))
    os.chmod(os.path.join(bindir, "git"), 0o755)
    client_env = dict(env, PATH=bindir + os.pathsep + env.get("PATH", "/usr/bin:/bin"))
    open(hold, "w").close()

    s = e2e.Session(root)
    s.binary = binary
    ok = False
    try:
        s.start_client(run_dir, client_env)
        check(wait_until(lambda: os.path.exists(child) and open(child).read().strip(), 30),
              "the client reads the tree's changes (its status is held)")
        held = int(open(child).read().strip())
        check(alive(held), "the held status runs")
        s.click(800, 70)
        s.key("ctrl+q")
        app = s.app
        check(wait_until(lambda: app.poll() is not None, 2, 0.05), "the process ends within 2 s of Ctrl+Q")
        s.app = None
        check(wait_until(lambda: not alive(held), 2, 0.05), "the git it ran ends with it")
        ok = True
    except Failure as e:
        print("FAIL " + str(e), flush=True)
    finally:
        if os.path.exists(hold):
            os.remove(hold)
        s.close()
        if ok:
            shutil.rmtree(root, ignore_errors=True)
        else:
            print("kept " + root)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
