# What the outside measurements of the real program share; sourced by bench/real_program_*.sh
# after they set display, home, keep (a folder to keep the home in, or empty) and shots;
# start_program also needs bin (the program) and log (where its output goes).
# Starts Xvfb on the display, ends the program and Xvfb on exit, and gives the readings.

Xvfb "$display" -screen 0 1680x1050x24 >/dev/null 2>&1 &
xvfb=$!
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  if [ -z "${keep:-}" ]; then rm -rf "$home"; else rm -rf "$keep"; mv "$home" "$keep"; fi
}
trap cleanup EXIT
export DISPLAY="$display"
sleep 1

# The UI thread's own processor time in nanoseconds (the main thread's id is the process's).
ui_cpu_ns() { awk '{print $1}' "/proc/$1/task/$1/schedstat" 2>/dev/null || echo 0; }
# A screenshot of the display as <shots>/<name>.png when KV_SHOTS names a folder.
shot() { if [ -n "$shots" ]; then mkdir -p "$shots"; ffmpeg -loglevel error -y -f x11grab -video_size 1680x1050 -i "$display" -frames:v 1 "$shots/$1.png"; fi; }

# Starts the program over the home and waits for its window: program is its process,
# origin_x and origin_y the window's top left corner on the screen.
start_program() {
  HOME="$home" XDG_RUNTIME_DIR="$home" "$bin" >>"$log" 2>&1 &
  program=$!
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  sleep 3
  eval "$(xdotool getwindowgeometry --shell "$window")"
  origin_x=$X
  origin_y=$Y
}
stop_program() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=""
}
# A click, or the pointer moved, at a place of the main window (its own coordinates).
click() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)) click 1; }
point() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)); }
open_photos() {
  click 87 260 # "Photos" in the navigation
  sleep 2
}
