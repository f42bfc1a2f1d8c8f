#!/bin/sh
# Installs, from Debian's packages, whatever the build and the tests need and is missing.
set -e
pkgs="cmake g++ make pkg-config git qt6-base-dev qt6-svg-dev libqt6svg6 libssl-dev libminizip-dev \
  xvfb xauth xdotool x11-utils libx11-dev imagemagick openbox openssl zip unzip python3 fonts-smc-manjari gnupg"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
