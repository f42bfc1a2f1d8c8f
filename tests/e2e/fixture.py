"""Real repositories for the end-to-end run, made by real git with fixed dates."""
import os
import subprocess

DATE = "2024-03-02T14:03:09+0000"


def git_env(home):
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_CONFIG_GLOBAL": "/dev/null",
        "GIT_AUTHOR_NAME": "Test Author",
        "GIT_AUTHOR_EMAIL": "author@example.com",
        "GIT_COMMITTER_NAME": "Test Committer",
        "GIT_COMMITTER_EMAIL": "committer@example.com",
        "GIT_AUTHOR_DATE": DATE,
        "GIT_COMMITTER_DATE": DATE,
        "LC_ALL": "C.UTF-8",
    })
    return env


class Git:
    def __init__(self, path, env):
        self.path = path
        self.env = env

    def __call__(self, *args, check=True, input=None):
        # The test's own reads take no index lock: the client's git may be writing it.
        # A bare repository is named: newer gits find none from the folder
        # (safe.bareRepository=explicit).
        named = ["--git-dir=" + self.path] if self.bare() else []
        r = subprocess.run(["git", "--no-optional-locks", *named, *args], cwd=self.path, env=self.env, input=input,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check and r.returncode != 0:
            raise RuntimeError("git %s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
        return r.stdout.decode("utf-8", errors="replace")

    def bare(self):
        return (not os.path.exists(os.path.join(self.path, ".git"))
                and os.path.isfile(os.path.join(self.path, "HEAD"))
                and os.path.isdir(os.path.join(self.path, "objects")))

    def write(self, rel, text):
        full = os.path.join(self.path, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def stamp(self):
        # Each commit one minute after the last: the history order is then fixed.
        Git.tick += 1
        date = "2024-03-02T14:%02d:09+0000" % Git.tick
        self.env["GIT_AUTHOR_DATE"] = self.env["GIT_COMMITTER_DATE"] = date

    def commit(self, rel, text, message):
        self.stamp()
        self.write(rel, text)
        self("add", "--", rel)
        self("commit", "-q", "-m", message)

    tick = 0


def make_project(root, env):
    """A repository with merges, branches, tags and a bare "origin"; returns (work, bare)."""
    bare = os.path.join(root, "origin.git")
    work = os.path.join(root, "project")
    os.makedirs(bare)
    Git(bare, env)("init", "-q", "--bare", "-b", "main")
    subprocess.run(["git", "clone", "-q", "--", bare, work], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    g = Git(work, dict(env))
    g("config", "user.name", "Test Author")
    g("config", "user.email", "author@example.com")
    g("checkout", "-q", "-b", "main")
    g.commit("README.txt", "project\n", "Initial commit")
    g.commit("src/main.c", "int main(void)\n{\n    return 0;\n}\n", "Add main")
    g("tag", "v1.0")
    g("checkout", "-q", "-b", "feature")
    g.commit("src/feature.c", "void feature(void) {}\n", "Add feature")
    g.commit("src/feature.c", "void feature(void) { }\n", "Tidy feature")
    g("checkout", "-q", "main")
    g.commit("notes.txt", "alpha\nbeta\ngamma\n", "Add notes")
    g.stamp()
    g("merge", "-q", "--no-ff", "-m", "Merge branch 'feature'", "feature")
    g("checkout", "-q", "-b", "topic")
    g.commit("topic.txt", "topic\n", "Start topic")
    g("checkout", "-q", "main")
    g.commit("README.txt", "project\nwith a second line\n", "Extend readme")
    g("tag", "-a", "-m", "release 2", "v2.0")
    g("push", "-q", "origin", "main", "feature", "topic", "--tags")
    g("branch", "-q", "--set-upstream-to=origin/main", "main")
    return work, bare


def make_hostile(root, env):
    """Names that would become options if handed to git unguarded."""
    work = os.path.join(root, "hostile")
    os.makedirs(work)
    g = Git(work, dict(env))
    g("init", "-q", "-b", "main")
    g("config", "user.name", "Test Author")
    g("config", "user.email", "author@example.com")
    g("config", "core.quotePath", "false")
    g.commit("plain.txt", "plain\n", "First; then more; rm -rf x")
    g.commit("--hard", "not an option\n", "Add a file named --hard")
    g.commit("été à Zürich.txt", "blanks and letters\n", "Name with blanks; and non-ASCII")
    g("update-ref", "refs/tags/--force", "HEAD")
    # as if fetched: porcelain commands cannot make it
    g("update-ref", "refs/heads/-b", "HEAD~1")
    return work
