#!/usr/bin/env bash
# A 200-page book as a user gets it, measured from outside on the real program.
#
#   bench/real_program_book_measure.sh [<keep folder>]
#
# The home: a fresh HOME with onboarding done; kv_book_measure_home imports a generated
# family of 400 persons through the program's GEDCOM import, writes 2,000 photos of
# 1600 x 1200 linked to the book's people and makes a starter book of 200 pages.
# Then, on the program started under Xvfb over that home:
# 1. Books, and the click on the book's card: the UI thread's processor time (from
#    /proc/<pid>/task/<pid>/schedstat) and the wall clock from the click until the UI thread
#    falls quiet with the workspace and its page list painted. Target: 300 ms of UI time.
# 2. "Preview Book": 40 turns of the whole-book reader (Right, Page Down and clicks on
#    "Next"), the UI thread's time per turn (mean, 95th percentile, worst), then the same in
#    reading mode. Target: 16 ms a turn.
# 3. "Gather Materials" (the material chooser over the 2,000 photos): the UI thread's time
#    until it is shown (target 300 ms), each wheel notch while the thumbnails arrive, down to
#    the end of the grid (target 16 ms a notch), and the program's resident memory before
#    the chooser, its peak while scrolling, and after closing; twice, so that growth from
#    one opening to the next shows.
# Each figure is printed with the machine load beside it and a verdict against its target.
#
# Needs Xvfb, xdotool and ffmpeg (scripts/setup installs them), a built program (KV_BIN,
# default build/bin/quenmoor_cofra) and the home tool (KV_HOME_TOOL, default
# build/bench/kv_book_measure_home). KV_PHOTOS=<folder> keeps the generated photos there
# between runs (they are written only when missing); KV_SHOTS=<folder> keeps a screenshot
# of each step; KV_DISPLAY_NUMBER picks the Xvfb display (default 62). Click positions are
# those of the program's default window on a 1680 x 1050 screen.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=${1:-}
bin=$(realpath "${KV_BIN:-build/bin/quenmoor_cofra}")
tool=$(realpath "${KV_HOME_TOOL:-build/bench/kv_book_measure_home}")
display=":${KV_DISPLAY_NUMBER:-62}"
home=$(mktemp -d /tmp/kv-book-measure.XXXXXX)
photos=${KV_PHOTOS:-$home/Pictures/Family}
shots=${KV_SHOTS:-}
log="$home/program.log"

. bench/real_program_common.sh

load() { cut -d' ' -f1-3 /proc/loadavg; }
rss_mb() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
# The UI thread's processor time in ns and the wall clock in µs, without starting a process.
ui_ns() {
  local used
  read -r used _ <"/proc/$program/task/$program/schedstat" || used=0
  echo "$used"
}
wall_us() { echo "${EPOCHREALTIME/./}"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "meets" : "MISSES") }'; }

# Waits until the UI thread has used no processor time for quiet_ms, at most limit_ms, then
# sets busy_ms (the UI thread's time since ui_from) and last_ms (the wall clock from
# wall_from until the UI thread's last work). The samples are 10 ms apart.
ui_from=0
wall_from=0
settle() {
  local quiet_ms=$1 limit_ms=$2 last_used last_change now used
  last_used=$(ui_ns)
  last_change=$(wall_us)
  while :; do
    sleep 0.01
    now=$(wall_us)
    used=$(ui_ns)
    if [ "$used" != "$last_used" ]; then
      last_used=$used
      last_change=$now
    fi
    if [ $(((now - last_change) / 1000)) -ge "$quiet_ms" ] || [ $(((now - wall_from) / 1000)) -ge "$limit_ms" ]; then
      break
    fi
  done
  busy_ms=$(awk -v a="$last_used" -v b="$ui_from" 'BEGIN { printf "%.1f", (a - b) / 1e6 }')
  last_ms=$(((last_change - wall_from) / 1000))
}
mark() {
  ui_from=$(ui_ns)
  wall_from=$(wall_us)
}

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
click() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)) click 1; }
point() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)); }
stop_program() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=""
}

# Mean, 95th percentile and worst of the figures in the file, one a line.
stats() { sort -n "$1" | awk '{ v[NR] = $1; s += $1 } END { i = int(NR * 0.95 + 0.999); if (i > NR) i = NR;
  printf "%.1f %.1f %.1f", s / NR, v[i], v[NR] }'; }

# The home.
mkdir -p "$home/.config/quenmoor_cofra" "$photos"
echo '{"onboarding_completed": true}' >"$home/.config/quenmoor_cofra/preferences.json"
start_program
stop_program
echo "home: $home; machine load $(load)"
HOME="$home" XDG_RUNTIME_DIR="$home" "$tool" "$photos" 400 2000 200 | sed 's/^/home: /'

# 1. The book's opening.
: >"$log"
start_program
sleep 5
click 87 "${KV_BOOKS_Y:-470}" # "Books" in the navigation
sleep 3
shot 1-library
echo "library: resident memory $(rss_mb "$program") MB"
mark
click "${KV_CARD_X:-400}" "${KV_CARD_Y:-400}" # the book's card
settle 700 20000
shot 2-workspace
echo "open the 200-page book: UI thread $busy_ms ms, painted and quiet $last_ms ms after the click; target 300 ms of UI time: $(verdict "$busy_ms" 300); load $(load)"
