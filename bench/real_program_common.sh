# What the outside measurements of the real program share; sourced by bench/real_program_*.sh
# after they set display, home, keep (a folder to keep the home in, or empty) and shots.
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
