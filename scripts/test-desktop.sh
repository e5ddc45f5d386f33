#!/usr/bin/env bash
# A desktop for the tests that need a real window manager:
#
#   bash scripts/test-desktop.sh start FOLDER   # Xvfb (1024 x 768) and openbox
#   bash scripts/test-desktop.sh stop FOLDER
#
# start writes the display's name into FOLDER/display once openbox manages
# the screen, and the two processes' ids into FOLDER/pids. Without Xvfb or
# openbox it writes no display (the tests then skip) and still succeeds.
# stop ends exactly the processes that start began.
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "Aufruf: $0 start|stop ORDNER" >&2
  exit 2
fi
action=$1
folder=$2

stop() {
  if [ -f "$folder/pids" ]; then
    while read -r pid; do
      [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done < "$folder/pids"
  fi
  rm -f "$folder/pids" "$folder/display"
}

case $action in
  stop)
    stop
    exit 0
    ;;
  start) ;;
  *)
    echo "Aufruf: $0 start|stop ORDNER" >&2
    exit 2
    ;;
esac

stop
mkdir -p "$folder"
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! command -v xprop >/dev/null; then
  echo "Xvfb, openbox oder xprop fehlt: die Tests auf einem Desktop werden übersprungen"
  exit 0
fi

# A display number nobody uses.
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
  number=$((number + 1))
done
display=":$number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$folder/xvfb.log" 2>&1 &
echo $! > "$folder/pids"
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$number" ] && break
  sleep 0.1
done
DISPLAY=$display openbox >"$folder/openbox.log" 2>&1 &
echo $! >> "$folder/pids"
# openbox manages the screen once the root window names it.
for _ in $(seq 50); do
  if DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "$display" > "$folder/display"
    exit 0
  fi
  sleep 0.1
done
echo "openbox kam nicht hoch: die Tests auf einem Desktop werden übersprungen"
stop
exit 0
