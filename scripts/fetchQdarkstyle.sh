#!/bin/sh
# Takes the dark and light style sheets with their images, licence and
# attribution from Debian's python3-qdarkstyle package into DEST, without
# installing the package or its Python dependencies. Nothing of it is committed.
#   fetchQdarkstyle.sh DEST
set -e
dest="$1"
[ -n "$dest" ] || { echo "usage: $0 DEST" >&2; exit 2; }
[ -f "$dest/dark/darkstyle.qss" ] && [ -f "$dest/light/lightstyle.qss" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=/usr/lib/python3/dist-packages/qdarkstyle
doc=/usr/share/doc/python3-qdarkstyle
if [ ! -f "$src/dark/darkstyle.qss" ]; then
  # A fresh system may have no package lists yet: refresh them once as root.
  (cd "$work" && apt-get download python3-qdarkstyle >/dev/null 2>&1) ||
    { [ "$(id -u)" -eq 0 ] && apt-get update -q >/dev/null 2>&1 &&
      (cd "$work" && apt-get download python3-qdarkstyle >/dev/null 2>&1); } || {
    echo "fetchQdarkstyle: apt-get download python3-qdarkstyle failed" >&2; exit 1; }
  dpkg-deb -x "$work"/python3-qdarkstyle_*.deb "$work/x"
  src="$work/x$src"
  doc="$work/x$doc"
fi

rm -rf "$dest.part"
mkdir -p "$dest.part"
for theme in dark light; do
  mkdir -p "$dest.part/$theme"
  cp "$src/$theme/${theme}style.qss" "$dest.part/$theme/"
  cp -r "$src/$theme/rc" "$dest.part/$theme/rc"
done
cp "$doc/copyright" "$dest.part/COPYRIGHT"
[ -f "$doc/AUTHORS.rst" ] && cp "$doc/AUTHORS.rst" "$dest.part/AUTHORS.rst"
rm -rf "$dest"
mv "$dest.part" "$dest"
