#!/bin/sh
# Starts the real program in a real X server, waits for its window and its
# log file, then ends it.
set -u
binary="$1"
work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$work"' EXIT
display=":$((90 + $$ % 100))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# The server is up once its socket is there.
for i in $(seq 1 300); do
  [ -S "/tmp/.X11-unix/X${display#:}" ] && break
  kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start on $display"; exit 1; }
  sleep 0.1
done
cd "$work" || exit 1
export HOME="$work" QUILBERN_SETTINGS="$work/settings.ini" DISPLAY="$display"
unset QT_QPA_PLATFORM
echo "old" > logfile
"$binary" >"$work/out.txt" 2>&1 &
app=$!
found=""
for i in $(seq 1 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Quilbern"'; then found=yes; break; fi
  if command -v xdotool >/dev/null && xdotool search --name '^Quilbern$' >/dev/null 2>&1; then found=yes; break; fi
  kill -0 $app 2>/dev/null || { echo "Quilbern exited early"; cat "$work/out.txt"; exit 1; }
  sleep 0.5
done
[ -n "$found" ] || { echo "no Quilbern window"; cat "$work/out.txt"; exit 1; }
[ -f logfile ] || { echo "no logfile"; exit 1; }
grep -q old logfile && { echo "logfile not emptied at start"; exit 1; }
kill $app
wait $app 2>/dev/null
echo "window seen, logfile present"
exit 0
