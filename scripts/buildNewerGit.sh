#!/bin/sh
# Builds git 2.55.0 for the tests that need a newer git than the system's (refs in a reftable,
# git 3.0's defaults): OUT/git-2.55 and, with git 3.0's announced defaults (WITH_BREAKING_CHANGES:
# branch main, reftable refs, bare repositories only when named), OUT/git-3.0. A version built
# already is kept; the build is lean (no test programs, no translations, Perl, Python or Tcl).
#   scripts/buildNewerGit.sh [OUT] [VERSIONS]
# OUT defaults to $QUILBERN_NEWER_GIT, else ~/.cache/quilbern-git; VERSIONS to "2.55 3.0".
# The source is $QUILBERN_GIT_SOURCE (git-2.55.0.tar.gz), else OUT/git-2.55.0.tar.gz, else
# ../shared/git/git-2.55.0.tar.gz beside the checkout, else it is downloaded from kernel.org into OUT and checked against its SHA-256.
# Needs make, a C compiler, libcurl4-gnutls-dev and zlib1g-dev, and curl or wget for the download
# (scripts/setup.sh installs them).
set -e
out=${1:-${QUILBERN_NEWER_GIT:-$HOME/.cache/quilbern-git}}
versions=${2:-2.55 3.0}
tarball=git-2.55.0.tar.gz
sha256=64a69b398a35cf5447d51949f2fb5db8e726f2ae07e31d9ca70642373a000ad5
mkdir -p "$out"
out=$(cd "$out" && pwd)

wanted=
for v in $versions; do
  [ -x "$out/git-$v/bin/git" ] || wanted="$wanted $v"
done
[ -z "$wanted" ] && { echo "git$versions built in $out"; exit 0; }

src=${QUILBERN_GIT_SOURCE:-$out/$tarball}
# A source kept beside the checkout (../shared/git) serves where nothing else names one.
beside="$(cd "$(dirname "$0")/.." && pwd)/../shared/git/$tarball"
[ -z "$QUILBERN_GIT_SOURCE" ] && [ ! -f "$src" ] && [ -f "$beside" ] && src=$beside
if [ ! -f "$src" ]; then
  url=https://www.kernel.org/pub/software/scm/git/$tarball
  echo "Downloading $url"
  if command -v curl >/dev/null; then
    curl -fsSL -o "$out/$tarball.part" "$url"
  else
    wget -q -O "$out/$tarball.part" "$url"
  fi
  mv "$out/$tarball.part" "$out/$tarball"
  src=$out/$tarball
fi
echo "$sha256  $src" | sha256sum -c --quiet - || { echo "$src is not git 2.55.0's source"; exit 1; }

# One build at a time into OUT: a second one waits for the first.
exec 9>"$out/.lock"
flock 9
for v in $wanted; do
  [ -x "$out/git-$v/bin/git" ] && continue
  work=$out/src-$v
  rm -rf "$work" "$out/git-$v"
  mkdir -p "$work"
  tar xzf "$src" -C "$work" --strip-components=1
  extra=
  [ "$v" = 3.0 ] && extra=WITH_BREAKING_CHANGES=YesPlease
  echo "Building git $v into $out/git-$v (log: $out/build-$v.log)"
  # -O1 without debug information: the tests run git, nobody debugs it. Installed beside and
  # moved in place at the end, so that a git found there is whole.
  make -C "$work" -j"$(nproc)" prefix="$out/git-$v" DESTDIR="$work/stage" CFLAGS=-O1 NO_RUST=YesPlease \
    NO_TCLTK=1 NO_GETTEXT=1 NO_PERL=1 NO_PYTHON=1 NO_EXPAT=1 TEST_PROGRAMS= UNIT_TEST_PROGS= CLAR_TEST_PROG= \
    test_bindir_programs= FUZZ_PROGRAMS= $extra install >"$out/build-$v.log" 2>&1 \
    || { tail -20 "$out/build-$v.log"; exit 1; }
  mv "$work/stage$out/git-$v" "$out/git-$v"
  rm -rf "$work"
done
for v in $versions; do
  "$out/git-$v/bin/git" version
done
